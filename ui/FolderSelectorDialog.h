// Folder selector: the small dialog in which the user picks a folder for another dialog's
// folder field (the division's output folder, the folder of moved source files).
#pragma once

#include <QDialog>
#include <QString>

#include "ui/ProgramState.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace zk {

class FolderBrowser;

// Whose field the chosen folder goes to: "CutDir" (the Extract Start page's output folder)
// or "AdrCor" (the path correction dialog's folder).
enum class FolderPurpose { CutDir, AdrCor };

class FolderSelectorDialog : public QDialog {
  Q_OBJECT

 public:
  // The folder list starts in `startFolder` when it names a folder, else in the home folder.
  FolderSelectorDialog(ProgramState& state, FolderPurpose purpose, const QString& startFolder,
                       QWidget* parent = nullptr);

  // Opens the dialog modally, starting in the field's folder. OK writes the result edit's
  // text (as it is, possibly typed, possibly empty) into the field and returns true; Cancel
  // or closing the window leaves the field untouched and returns false.
  static bool ChooseInto(ProgramState& state, FolderPurpose purpose, QLineEdit& field,
                         QWidget* parent);

  FolderPurpose Purpose() const { return purpose_; }
  // The result edit's text.
  QString Result() const;

  FolderBrowser* Browser() const { return browser_; }
  QLineEdit* ResultEdit() const { return resultEdit_; }
  QPushButton* SelectButton() const { return selectButton_; }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }
  QListWidget* FileList() const { return fileList_; }

  // "Select": the folder list's current folder goes into the result edit.
  void onSelectClicked();

 private:
  void Activate();
  void FillFiles();

  ProgramState& state_;
  FolderPurpose purpose_;
  FolderBrowser* browser_;
  QListWidget* fileList_;
  QPushButton* selectButton_;
  QLineEdit* resultEdit_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};

}  // namespace zk
