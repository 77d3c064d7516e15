// AND search dialog ("And Extract"): narrows the Data View page's list by up to four further
// keywords, then offers to delete records.
#pragma once

#include <QDialog>
#include <array>

#include "addressdata/AddressList.h"
#include "engine/AndSearch.h"
#include "ui/ProgramState.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace zk {

class AndSearchDialog : public QDialog {
  Q_OBJECT

 public:
  // The list is the Data View page's and must outlive the dialog. Messages go through
  // state.Messages; the progress box is state.Progress (none when null). Every opening
  // makes a new dialog, so the boxes start empty and the range at "TitleOnly".
  AndSearchDialog(ProgramState& state, AddressList& list, QWidget* parent = nullptr);

  QLineEdit* KeywordEdit(int index) const { return keywords_.at(static_cast<size_t>(index)); }
  QPushButton* RangeButton() const { return rangeButton_; }
  QCheckBox* WidthBox() const { return widthBox_; }
  QCheckBox* CaseBox() const { return caseBox_; }
  QPushButton* ClearButton() const { return clearButton_; }
  QPushButton* AndExtractButton() const { return extractButton_; }
  QPushButton* AndDeleteButton() const { return deleteButton_; }
  QPushButton* CloseButton() const { return closeButton_; }

  // What the boxes ask for (CP932 keywords). False, with a message naming the character,
  // when a box holds one CP932 cannot store.
  bool BuildRequest(AndSearchRequest& request);

  void onClearClicked();
  void onRangeClicked();
  // Run the search; with matches the dialog asks its question and closes (accepted),
  // without matches or after a cancel it stays open.
  void onAndExtractClicked();
  void onAndDeleteClicked();

  // The outcome of the last search (all zero before any).
  const AndOutcome& LastOutcome() const { return last_; }

  // Ignored while a search runs (Esc or the window's close button during a progress point).
  void reject() override;

 signals:
  // A search ran: marks may have changed and, when outcome.Deleted, records were deleted;
  // the page refreshes its grid and applies outcome.Effect.
  void searched(const zk::AndOutcome& outcome);

 private:
  enum class Flow { Extract, Delete };
  void Run(Flow flow);

  ProgramState& state_;
  AddressList& list_;
  AndOutcome last_;
  bool allArea_ = false;
  bool running_ = false;
  std::array<QLineEdit*, 4> keywords_{};
  QPushButton* rangeButton_;
  QCheckBox* widthBox_;
  QCheckBox* caseBox_;
  QPushButton* clearButton_;
  QPushButton* extractButton_;
  QPushButton* deleteButton_;
  QPushButton* closeButton_;
};

}  // namespace zk
