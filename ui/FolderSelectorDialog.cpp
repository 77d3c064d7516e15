// Folder selector: picks a folder for the caller's folder field.
#include "ui/FolderSelectorDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "files/FileSystem.h"
#include "ui/FolderBrowser.h"
#include "ui/QtText.h"

namespace zk {

// Lets the user pick a folder in a modal dialog and returns it as text. The FolderBrowser holds
// the current folder and filter, and its two change signals refill a file list that is there only
// to look at. Select copies the browser's folder into the result edit, and Result reads whatever
// that edit holds, so browsing to a folder does not yet choose it. ChooseInto runs the whole
// exchange: the field's text goes in as the start folder, and the result goes back on OK.
FolderSelectorDialog::FolderSelectorDialog(ProgramState& state, FolderPurpose purpose,
                                           const QString& startFolder, QWidget* parent)
    : QDialog(parent),
      state_(state),
      purpose_(purpose),
      browser_(new FolderBrowser(state.Messages, this)),
      fileList_(new QListWidget(this)),
      selectButton_(new QPushButton(this)),
      resultEdit_(new QLineEdit(this)),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  if (!state_.DialogFont.family().isEmpty()) setFont(state_.DialogFont);
  fileList_->setObjectName(QStringLiteral("fileList"));
  // A click on a file must not look like a choice, because only folders can be picked here.
  fileList_->setSelectionMode(QAbstractItemView::NoSelection);
  selectButton_->setObjectName(QStringLiteral("selectButton"));
  selectButton_->setStatusTip(QStringLiteral("このボタンを押して、選択します。"));
  selectButton_->setAutoDefault(false);
  resultEdit_->setObjectName(QStringLiteral("resultEdit"));
  okButton_->setObjectName(QStringLiteral("okButton"));
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  // Select and Cancel have auto-default off, so Enter presses OK even while one of them has the
  // focus.
  okButton_->setDefault(true);
  cancelButton_->setAutoDefault(false);

  auto* lists = new QGridLayout;
  lists->addWidget(browser_->DriveBox(), 0, 0);
  lists->addWidget(browser_->FilterBox(), 0, 1);
  lists->addWidget(browser_->FolderList(), 1, 0);
  lists->addWidget(fileList_, 1, 1);
  lists->setColumnStretch(0, 3);
  lists->setColumnStretch(1, 2);
  auto* result = new QHBoxLayout;
  result->addWidget(selectButton_);
  result->addWidget(resultEdit_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  layout->addLayout(result);
  layout->addLayout(buttons);

  // Connected before the first SetFolder below, so that a change it signals already reaches
  // FillFiles.
  connect(browser_, &FolderBrowser::folderChanged, this, &FolderSelectorDialog::FillFiles);
  connect(browser_, &FolderBrowser::filterChanged, this, &FolderSelectorDialog::FillFiles);
  connect(selectButton_, &QPushButton::clicked, this, &FolderSelectorDialog::onSelectClicked);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

  const std::string start = PathFromQString(startFolder);
  if (!browser_->SetFolder(start)) browser_->SetFolder(HomeFolder());
  // Once, when the dialog opens: a message box or a switch to another program activates it
  // again and must not wipe what the user typed.
  Activate();
  // The folder list takes the keys: the drive box, first in line, would change the volume
  // at the first arrow key.
  browser_->FolderList()->setFocus();
  setMinimumSize(360, 330);
  resize(420, 380);
  CentreOnScreen(*this);
}

// Puts the dialog in its opening state. The result edit starts empty, so OK without Select or
// typing gives an empty text, not the start folder.
void FolderSelectorDialog::Activate() {
  browser_->SetFilterList(QStringLiteral("*.*|*.*"));
  resultEdit_->clear();
  setWindowTitle(QStringLiteral("フォルダ 選択"));
  selectButton_->setText(QStringLiteral("Select"));
}

// Rebuilds the list from nothing on a change of folder or filter, so no row of the previous folder
// can remain.
void FolderSelectorDialog::FillFiles() {
  fileList_->clear();
  for (const std::string& name : ListFilteredFiles(browser_->Folder(), browser_->Patterns()))
    fileList_->addItem(QStringFromPath(name));
}

QString FolderSelectorDialog::Result() const { return resultEdit_->text(); }

void FolderSelectorDialog::onSelectClicked() {
  // The folder as a folder list names it: without its closing "/", except the root.
  std::string folder = browser_->Folder();
  // "/data/out/" becomes "/data/out". The size check keeps "/" whole, which would otherwise become
  // an empty path.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  resultEdit_->setText(QStringFromPath(folder));
}

bool FolderSelectorDialog::ChooseInto(ProgramState& state, FolderPurpose purpose,
                                      QLineEdit& field, QWidget* parent) {
  FolderSelectorDialog dialog(state, purpose, field.text(), parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  // After exec the dialog is hidden but not yet destroyed, so its result edit can still be read.
  field.setText(dialog.Result());
  return true;
}

}  // namespace zk
