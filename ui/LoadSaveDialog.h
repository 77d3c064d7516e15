// Load and save dialog: loads address data files, saves the list as one, exports the records'
// texts to a text file, or picks a text file for the registered editor.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "addressdata/AddressList.h"
#include "ui/ProgramState.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zk {

class ContextView;
class FolderBrowser;

enum class LoadSaveMode { AddressDataLoad, AddressDataSaveAs, TextDataSave, TextFileOpen };

// The CurrentOperation text of a mode ("AddressDataLoad", "AddressDataSaveAs",
// "TextDataSave", "TextFileOpen").
const char* LoadSaveOperationName(LoadSaveMode mode);

// The page's caption after a file was loaded or written: " Data View   " and the file-name
// part of `file`, or " Data View " when there is none.
QString DataViewCaption(const std::string& file);

// What the Data View page does once the dialog has closed (all unset when nothing happened).
struct LoadSaveEffects {
  // Records were loaded: the grid shows the new list, the context text is emptied and the
  // context view forgets what it showed, the Text column is refitted; when the list has at
  // least two records the grid takes the focus with position 2 selected in the Text column
  // and its context shown.
  bool listLoaded = false;
  // A save set the list's title (position 1's Text): the grid repaints that row.
  bool titleChanged = false;
  // Enable (true) or disable (false) the page's Save entry.
  std::optional<bool> saveEntryEnabled;
  // The page's new caption.
  std::optional<QString> caption;
  // "TextDataSave": the file written, and whether to open it in the registered editor.
  std::string writtenTextFile;
  bool startEditor = false;
  // "TextFileOpen": the file to open in the registered editor.
  std::string textFileToOpen;
};

class LoadSaveDialog : public QDialog {
  Q_OBJECT

 public:
  // The list is the page's and must outlive the dialog. The dialog sets CurrentOperation to
  // its mode's name while it lives and empties it when it goes. It starts in the folder
  // "LastDir_2" names (the home folder when that is gone) and writes its folder back there
  // when it closes. Messages go through state.Messages, exports show state.Progress.
  LoadSaveDialog(ProgramState& state, AddressList& list, LoadSaveMode mode,
                 QWidget* parent = nullptr);
  ~LoadSaveDialog() override;

  // The context view whose text an export empties (none by default).
  void SetContextView(ContextView* view) { view_ = view; }
  // "アドレス転記": whether the text export writes a heading naming each record's file and
  // lines, or an empty line in its place (on by default).
  void SetAddressHeadings(bool on) { addressHeadings_ = on; }

  // The page's Save: rewrites CurrentAddressFile. With no such file it opens the dialog in
  // "AddressDataSaveAs" mode so that the user names one; a Save is never silent. The
  // returned effects are those of the dialog (none when the file was rewritten in place).
  static LoadSaveEffects SaveOrAskName(ProgramState& state, AddressList& list, QWidget* parent);

  LoadSaveMode Mode() const { return mode_; }
  // Valid once the dialog has closed; also filled while it is open.
  const LoadSaveEffects& Effects() const { return effects_; }

  // The current folder (file-system bytes, closed by "/"). False when it is no folder.
  bool SetFolder(const std::string& folder);
  std::string Folder() const;

  FolderBrowser* Browser() const { return browser_; }
  QTreeWidget* FileList() const { return fileList_; }
  QListWidget* ChosenList() const { return chosenList_; }
  QGroupBox* LoadGroup() const { return loadGroup_; }
  QGroupBox* SaveGroup() const { return saveGroup_; }
  QRadioButton* DataClearButton() const { return dataClear_; }
  QRadioButton* DataKeepButton() const { return dataKeep_; }
  QLineEdit* NameEdit() const { return nameEdit_; }
  QLineEdit* TitleEdit() const { return titleEdit_; }
  QCheckBox* EditorBox() const { return editorBox_; }
  QPushButton* AddButton() const { return addButton_; }
  QPushButton* RemoveButton() const { return removeButton_; }
  QPushButton* ClearButton() const { return clearButton_; }
  QPushButton* LoadButton() const { return loadButton_; }
  QPushButton* SaveAsButton() const { return saveAsButton_; }
  QPushButton* AppendButton() const { return appendButton_; }

  // The chosen files (full paths), in the order chosen.
  std::vector<std::string> ChosenFiles() const;

  // Re-reads the current folder's files and their titles.
  void FillFileList();

  void onFileActivated(QTreeWidgetItem* item);
  void onAddClicked();
  void onRemoveClicked();
  void onClearClicked();
  void onLoadClicked();
  void onSaveAsClicked();
  void onAppendClicked();

  void done(int result) override;

  // Enter in the file list chooses the file (as a double-click does) and goes no further:
  // the default button would otherwise load or save at once.
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // A load is about to read into the list (the grid's model begins its reset) and has done
  // so (the model ends it): the grid must take the new list at once, before any box the
  // dialog shows next repaints it. Always emitted as a pair.
  void listAboutToChange();
  void listChanged();

 private:
  enum class SaveButton { SaveAs, Append };
  void Activate();
  void AddChosen(const std::string& path);
  void Save(SaveButton button);
  void LoadAddressFiles();
  // The typed title as CP932; false (after a message) when it holds a character CP932
  // cannot store.
  bool TitleBytes(std::string& title);
  void AfterWrite();

  ProgramState& state_;
  AddressList& list_;
  LoadSaveMode mode_;
  ContextView* view_ = nullptr;
  bool addressHeadings_ = true;
  LoadSaveEffects effects_;

  FolderBrowser* browser_;
  QTreeWidget* fileList_;
  QListWidget* chosenList_;
  QPushButton* addButton_;
  QPushButton* removeButton_;
  QPushButton* clearButton_;
  QGroupBox* loadGroup_;
  QPushButton* loadButton_;
  QPushButton* loadCloseButton_;
  QGroupBox* radioGroup_;
  QRadioButton* dataClear_;
  QRadioButton* dataKeep_;
  QGroupBox* saveGroup_;
  QLineEdit* nameEdit_;
  QLineEdit* titleEdit_;
  QPushButton* saveAsButton_;
  QPushButton* appendButton_;
  QPushButton* saveCloseButton_;
  QCheckBox* editorBox_;
};

}  // namespace zk
