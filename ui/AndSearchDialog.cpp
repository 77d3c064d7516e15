// AND search dialog: refines the Data View page's list by further keywords.
#include "ui/AndSearchDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include "ui/BusyMessages.h"
#include "ui/ProgressBox.h"
#include "ui/QtText.h"

namespace zk {

namespace {

// Gathers four keywords and the search options into a request and runs AndExtract or AndDelete on
// the list given to the constructor. Both buttons lead to Run, which refuses to start while
// another operation is busy, has BuildRequest encode the input, and then locks the controls and
// borrows the progress box for the length of the search. The result is kept in last_, announced
// through searched unless it is Busy, and decides whether the dialog closes.
const QString kTitleOnly = QStringLiteral("TitleOnly");
const QString kAllArea = QStringLiteral("AllArea");

// While it lives the progress box belongs to the dialog's window: a modal dialog blocks
// every window that is not its own, and the box's cancel button must stay usable.
class BoxLentTo {
 public:
  // A null box is accepted and makes both constructor and destructor do nothing.
  BoxLentTo(ProgressBox* box, QWidget* owner) : box_(box) {
    if (!box_) return;
    home_ = box_->parentWidget();
    // Passing the present flags keeps the box a window of its own; setParent without them would
    // reset the flags and embed it in the dialog.
    box_->setParent(owner, box_->windowFlags());
  }
  ~BoxLentTo() {
    // The box goes back with its flags kept. If its former parent has been destroyed meanwhile,
    // home_ reads null and the box is left without a parent.
    if (box_) box_->setParent(home_, box_->windowFlags());
  }
  BoxLentTo(const BoxLentTo&) = delete;
  BoxLentTo& operator=(const BoxLentTo&) = delete;

 private:
  // Guarded pointers, because either widget could be deleted while the box is lent; they then turn
  // null instead of dangling.
  QPointer<ProgressBox> box_;
  QPointer<QWidget> home_;
};

}  // namespace

AndSearchDialog::AndSearchDialog(ProgramState& state, AddressList& list, QWidget* parent)
    : QDialog(parent),
      state_(state),
      list_(list),
      rangeButton_(new QPushButton(kTitleOnly, this)),
      widthBox_(new QCheckBox(QStringLiteral("全角半角を区別"), this)),
      caseBox_(new QCheckBox(QStringLiteral("大文字小文字を区別"), this)),
      clearButton_(new QPushButton(QStringLiteral("Clear"), this)),
      extractButton_(new QPushButton(QStringLiteral("And Extract"), this)),
      deleteButton_(new QPushButton(QStringLiteral("And Delete"), this)),
      closeButton_(new QPushButton(QStringLiteral("閉じる"), this)) {
  setWindowTitle(QStringLiteral("And Extract"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  if (!state_.DialogFont.family().isEmpty()) setFont(state_.DialogFont);

  auto* boxes = new QGridLayout;
  for (int i = 0; i < 4; ++i) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("andKeyword%1").arg(i + 1));
    edit->setMinimumWidth(220);
    keywords_[static_cast<size_t>(i)] = edit;
    boxes->addWidget(new QLabel(QString::number(i + 1), this), i, 0);
    boxes->addWidget(edit, i, 1);
  }
  rangeButton_->setObjectName(QStringLiteral("rangeButton"));
  widthBox_->setObjectName(QStringLiteral("widthBox"));
  caseBox_->setObjectName(QStringLiteral("caseBox"));
  clearButton_->setObjectName(QStringLiteral("clearButton"));
  extractButton_->setObjectName(QStringLiteral("andExtractButton"));
  deleteButton_->setObjectName(QStringLiteral("andDeleteButton"));
  closeButton_->setObjectName(QStringLiteral("closeButton"));
  // Buttons in a dialog are auto-default unless told otherwise, and one with the focus would take
  // over Enter. With this off, Enter in a keyword box triggers And Extract.
  for (QPushButton* b : {rangeButton_, clearButton_, extractButton_, deleteButton_, closeButton_})
    b->setAutoDefault(false);
  extractButton_->setDefault(true);

  auto* options = new QVBoxLayout;
  options->addWidget(clearButton_);
  options->addWidget(rangeButton_);
  options->addWidget(widthBox_);
  options->addWidget(caseBox_);
  options->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addLayout(boxes, 1);
  top->addSpacing(8);
  top->addLayout(options);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(extractButton_);
  buttons->addWidget(deleteButton_);
  buttons->addStretch(1);
  buttons->addWidget(closeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(6);
  layout->addLayout(buttons);

  connect(clearButton_, &QPushButton::clicked, this, &AndSearchDialog::onClearClicked);
  connect(rangeButton_, &QPushButton::clicked, this, &AndSearchDialog::onRangeClicked);
  connect(extractButton_, &QPushButton::clicked, this, &AndSearchDialog::onAndExtractClicked);
  connect(deleteButton_, &QPushButton::clicked, this, &AndSearchDialog::onAndDeleteClicked);
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);

  // The keyword boxes come first: the dialog opens ready for typing, and Tab walks the boxes
  // before the buttons.
  QWidget* previous = keywords_[0];
  // Each setTabOrder call links just one pair, so previous moves along to form a single chain in
  // the listed order.
  for (QWidget* next : std::initializer_list<QWidget*>{
           keywords_[1], keywords_[2], keywords_[3], extractButton_, deleteButton_,
           clearButton_, rangeButton_, widthBox_, caseBox_, closeButton_}) {
    setTabOrder(previous, next);
    previous = next;
  }
  keywords_[0]->setFocus();

  adjustSize();
  CentreOnScreen(*this);
}

void AndSearchDialog::onClearClicked() {
  for (QLineEdit* edit : keywords_) edit->clear();
  keywords_[0]->setFocus();
}

// The caption names the range now in force, not the one a click would choose.
void AndSearchDialog::onRangeClicked() {
  allArea_ = !allArea_;
  rangeButton_->setText(allArea_ ? kAllArea : kTitleOnly);
}

// Fills the request from the controls, or returns false at the first keyword that CP932 cannot
// hold, naming the characters and moving the focus to that box. Keywords before it are already
// stored by then, so a request from a failed call must be dropped. An empty box is not an error
// here; its place in Keywords matches its place on screen.
bool AndSearchDialog::BuildRequest(AndSearchRequest& request) {
  for (size_t i = 0; i < keywords_.size(); ++i) {
    EncodeResult enc = Cp932FromQString(keywords_[i]->text());
    if (!enc.ok) {
      if (state_.Messages)
        state_.Messages->Message(UnencodableList(enc) + " は使えない文字です。");
      keywords_[i]->setFocus();
      return false;
    }
    request.Keywords[i] = std::move(enc.bytes);
  }
  request.AllArea = allArea_;
  request.DistinguishWidth = widthBox_->isChecked();
  request.DistinguishCase = caseBox_->isChecked();
  request.Encoding = state_.SourceEncoding;
  return true;
}

// Escape, the window's close button and the 閉じる button all end here. Ignoring them during a search
// keeps the dialog open while Run is still using its members and has its progress box on loan.
void AndSearchDialog::reject() {
  if (!running_) QDialog::reject();
}

void AndSearchDialog::onAndExtractClicked() { Run(Flow::Extract); }

void AndSearchDialog::onAndDeleteClicked() { Run(Flow::Delete); }

void AndSearchDialog::Run(Flow flow) {
  // Another operation owns the list and the progress box: nothing is lent or searched.
  if (state_.Run.Busy()) return;
  AndSearchRequest request;
  if (!BuildRequest(request)) return;
  // Without a progress box the search reports to NullProgress, so the services have a sink in
  // either case. The cast gives both branches one type.
  ProgressSink& progress = state_.Progress ? static_cast<ProgressSink&>(*state_.Progress)
                                           : NullProgress();
  {
    // The dialog's own controls wait; the progress box with its cancel button stays usable.
    DisabledWhile disabled;
    for (QLineEdit* edit : keywords_) disabled.Add(edit);
    for (QObject* c : std::initializer_list<QObject*>{rangeButton_, widthBox_, caseBox_,
                                                      clearButton_, extractButton_,
                                                      deleteButton_, closeButton_})
      disabled.Add(c);
    // These guards unwind in reverse order when the block ends: running_ is restored, the box
    // returns to its old parent, and then the controls are released. This happens on an early exit
    // by exception as well.
    BoxLentTo lent(state_.Progress, this);
    QScopedValueRollback<bool> running(running_, true);
    BusyMessages messages(*state_.Messages);
    AndServices services{messages, progress, state_.Run};
    last_ = flow == Flow::Extract ? AndExtract(list_, request, services)
                                  : AndDelete(list_, request, services);
  }
  // A Busy result counts as no search: nothing is announced and the dialog stays open with its
  // input.
  if (last_.Busy) return;
  // Emitted after the block, so receivers find the controls released and the progress box back
  // home, and before accept, so they hear of the result while the dialog is still open.
  emit searched(last_);
  if (last_.CloseDialog) accept();
}

}  // namespace zk
