// Path correction dialog: repoints the records whose source files were moved, by the name of
// the file under a folder the user names.
#pragma once

#include <QDialog>
#include <functional>

#include "addressdata/AddressList.h"
#include "addressdata/PathCorrection.h"
#include "ui/ProgramState.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zk {

class PathCorrectionDialog : public QDialog {
  Q_OBJECT

 public:
  // The list is the Data View page's; it must outlive the dialog. Questions and reports go
  // through state.Messages, the progress box is state.Progress (none when null).
  PathCorrectionDialog(ProgramState& state, AddressList& list, QWidget* parent = nullptr);

  // Fills the folder field for "参照"; returns whether it wrote into it. The default opens
  // the folder selector for "AdrCor". Tests put a script here.
  using FolderChooser = std::function<bool(QLineEdit& field)>;
  void SetFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }

  QLineEdit* FolderEdit() const { return folderEdit_; }
  QCheckBox* SubFolderBox() const { return subFolderBox_; }
  QPushButton* BrowseButton() const { return browseButton_; }
  QPushButton* CorrectButton() const { return correctButton_; }
  QPushButton* CloseButton() const { return closeButton_; }

  // "参照".
  void onBrowseClicked();
  // "ﾃﾞｰﾀ更新": runs the correction with the folder box and the sub-folder box. Closes the
  // dialog (accepted) when every record with a missing file was corrected.
  void onCorrectClicked();

  // The result of the last run (outcome NotRun before any).
  const CorrectionResult& LastResult() const { return last_; }

 signals:
  // Records were repointed: the page refreshes its grid and, when showContext is set,
  // selects position 2 in the Text column and shows its context.
  void pathsCorrected(bool showContext);

 private:
  ProgramState& state_;
  AddressList& list_;
  FolderChooser chooser_;
  CorrectionResult last_;
  QLabel* label_;
  QLineEdit* folderEdit_;
  QPushButton* browseButton_;
  QCheckBox* subFolderBox_;
  QPushButton* correctButton_;
  QPushButton* closeButton_;
};

}  // namespace zk
