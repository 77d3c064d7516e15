// Path correction dialog: repoints records whose source files were moved.
#include "ui/PathCorrectionDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/FolderSelectorDialog.h"
#include "ui/BusyMessages.h"
#include "ui/ProgressBox.h"
#include "ui/QtText.h"

namespace zk {

// The widgets are created in the initializer list, and Qt's default tab order follows creation:
// folder, browse, sub-folders, correct, close. The members are declared in the same order, which
// is the order in which C++ initializes them.
PathCorrectionDialog::PathCorrectionDialog(ProgramState& state, AddressList& list,
                                           QWidget* parent)
    : QDialog(parent),
      state_(state),
      list_(list),
      label_(new QLabel(this)),
      folderEdit_(new QLineEdit(this)),
      browseButton_(new QPushButton(QStringLiteral("参照"), this)),
      subFolderBox_(new QCheckBox(QStringLiteral("ｻﾌﾞﾃﾞｨﾚｸﾄﾘ も検索   "), this)),
      correctButton_(new QPushButton(QStringLiteral("ﾃﾞｰﾀ更新"), this)),
      closeButton_(new QPushButton(QStringLiteral("閉じる"), this)) {
  setWindowTitle(QStringLiteral(" ｱﾄﾞﾚｽﾃﾞｰﾀ の更新"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // Without a family name in DialogFont the dialog keeps the font it already has.
  if (!state_.DialogFont.family().isEmpty()) setFont(state_.DialogFont);
  label_->setText(QStringLiteral(
      "現在読み込んでいるｱﾄﾞﾚｽﾃﾞｰﾀ を、更新します。\n"
      "ﾌｧｲﾙが存在するﾌｫﾙﾀﾞを入力してください。\n"
      "必ずしも一致する必要はありません。\n"
      "上位ﾌｫﾙﾀﾞを選択すれば、「ｻﾌﾞﾌｫﾙﾀﾞも検索」\n"
      "をﾁｪｯｸしておけば、捜しに行きます。"));
  folderEdit_->setObjectName(QStringLiteral("folderEdit"));
  folderEdit_->setStatusTip(QStringLiteral(
      "ディレクトリ名を、入力してください。　わからないときは、参照ボタン。"));
  browseButton_->setObjectName(QStringLiteral("browseButton"));
  browseButton_->setStatusTip(QStringLiteral(
      "リストが表示されますので、選択してください。　上のﾎﾞｯｸｽ に入力されます。"));
  subFolderBox_->setObjectName(QStringLiteral("subFolderBox"));
  correctButton_->setObjectName(QStringLiteral("correctButton"));
  correctButton_->setStatusTip(QStringLiteral("アドレスデータ 更新を、開始します。"));
  closeButton_->setObjectName(QStringLiteral("closeButton"));
  closeButton_->setStatusTip(QStringLiteral("このウインドウを閉じます。"));
  for (QPushButton* b : {browseButton_, correctButton_, closeButton_}) b->setAutoDefault(false);
  correctButton_->setDefault(true);

  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folderEdit_, 1);
  folderRow->addWidget(browseButton_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(subFolderBox_);
  buttons->addStretch(1);
  buttons->addWidget(correctButton_);
  buttons->addWidget(closeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addSpacing(6);
  layout->addLayout(folderRow);
  layout->addLayout(buttons);

  // Only the default; SetFolderChooser can replace it later, because onBrowseClicked looks the
  // chooser up at each click.
  chooser_ = [this](QLineEdit& field) {
    return FolderSelectorDialog::ChooseInto(state_, FolderPurpose::AdrCor, field, this);
  };
  connect(browseButton_, &QPushButton::clicked, this, &PathCorrectionDialog::onBrowseClicked);
  connect(correctButton_, &QPushButton::clicked, this, &PathCorrectionDialog::onCorrectClicked);
  // Closing by hand gives Rejected even after a partial correction; the page has heard of those
  // records through pathsCorrected.
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);

  setMinimumWidth(420);
  adjustSize();
  CentreOnScreen(*this);
}

void PathCorrectionDialog::onBrowseClicked() {
  // Calling an empty std::function throws, so a cleared chooser makes the button do nothing. The
  // returned flag is not needed, as the folder is read from the field when the correction starts.
  if (chooser_) chooser_(*folderEdit_);
}

void PathCorrectionDialog::onCorrectClicked() {
  // The guard is held until the function returns, so it also covers the signal and the closing
  // below. If it is refused, last_ keeps the result of the previous run.
  auto guard = state_.Run.Begin();
  if (!guard) return;  // another long operation owns the list
  // The cast gives both branches the type ProgressSink&, so CorrectPaths gets a sink even when
  // there is no progress box.
  ProgressSink& progress = state_.Progress ? static_cast<ProgressSink&>(*state_.Progress)
                                           : NullProgress();
  {
    // Messages must be set here, as it is dereferenced unchecked. The inner block ends the
    // wrapper's life before the signal goes out.
    BusyMessages messages(*state_.Messages);
    last_ = CorrectPaths(list_, PathFromQString(folderEdit_->text()), subFolderBox_->isChecked(),
                         messages, progress,
                         [](std::string_view name) { return Cp932NameToPath(name); });
  }
  // Sent before the dialog closes, and only if the list changed: with 0 corrected records there is
  // nothing to refresh.
  if (last_.corrected > 0) emit pathsCorrected(last_.showContext);
  // Otherwise the dialog stays open, so the user can try another folder for the records that
  // remain.
  if (last_.closesDialog) accept();
}

}  // namespace zk
