// File Select page: drives, folders and files through the filter, and the selected-file
// list that "to Start", "to Data " and "to Memo " hand on.
//
// Brief overview: a modal window, made on each opening and destroyed on close. The selection
// (Entries and the scratch list) is ProgramState::FileSelect, which the page empties when it
// opens and shares with its search tab (NameSearchTab, to which the page is the
// NameSearchHost); the selection list is a view over a SelectedFileModel that reads those
// entries and never owns them. The drive box, folder list
// and filter box are a FolderBrowser; the file list is filled through the core's mask
// matching (ListFolderFiles). Layout keys of section "P1" are read when the page opens and
// written when it closes.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QRect>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "files/Targets.h"
#include "ui/NameSearchTab.h"
#include "ui/ProgramState.h"
#include "ui/QuickListDialog.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QHeaderView;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace zk {

class FolderBrowser;

// The selected-file list as rows: in file mode the folder part (up to its last "/") and the
// file name, each after one blank; in folder mode the whole entry in the first column.
class SelectedFileModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Path, FileName, ColumnCount };

  // `entries` must outlive the model; change it only inside ResetAround.
  SelectedFileModel(const std::vector<std::string>& entries, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void SetFolderMode(bool folderMode);
  template <class Change>
  void ResetAround(Change&& change) {
    beginResetModel();
    change();
    endResetModel();
  }

 private:
  const std::vector<std::string>& entries_;
  bool folderMode_ = false;
};

// The stored page rectangle made to fit the available screen area: shrunk to its size and
// moved inside it, so that a modal page never opens where nobody can reach it.
QRect FitIntoScreen(const QRect& stored, const QRect& available);

// The extensions that "Edit" of the selected-file list accepts: at every "." of the whole
// filter list text the piece up to the next ";" or "|" (or the end), lower-cased.
std::vector<std::string> FilterListExtensions(const std::string& filterList);

class FileSelectPage : public QDialog, public NameSearchHost, public QuickFileSelectPage {
  Q_OBJECT

 public:
  // Reads section "P1", opens the start folder (the pending folder of the quick list, else
  // "LastDir", else the home folder) and sets FileSelectShowing until destruction.
  FileSelectPage(ProgramState& state, bool openedByQuickList, QWidget* parent = nullptr);
  ~FileSelectPage() override;

  // The selection: FileMode, Entries; the scratch list runs in step with Entries in file mode.
  const TargetList& Selection() const { return state_.FileSelect.Targets; }
  const std::vector<std::string>& ScratchList() const { return state_.FileSelect.Scratch; }
  bool FolderMode() const { return folderMode_; }
  // The current folder, closed by "/".
  const std::string& CurrentFolder() const;
  // Opens a folder in the folder list; false when it is no folder.
  bool SetFolder(const std::string& folder);
  // Layout state (pixels), as written to "DirBoxHeight", "FileBoxHeight", "DirCol", "FileCol".
  int DirBoxHeight() const;
  int FileBoxHeight() const;
  int DirColumns() const { return dirColumns_; }
  int FileColumns() const { return fileColumns_; }

  // NameSearchHost
  bool InFolderMode() const override { return folderMode_; }
  bool SubFoldersTicked() const override;
  void SwitchToFolderMode() override { SetMode(true); }
  void SwitchToFileMode() override { SetMode(false); }
  void CollapseUpperPart() override { onCollapseClicked(); }
  void SelectionChanged() override;

  // QuickFileSelectPage: the quick list opened from this page reads and sets the folder.
  std::string QuickFolder() const override { return CurrentFolder(); }
  void OpenQuickFolder(const std::string& folder) override { SetFolder(folder); }

  // ---- commands ----
  void onAddClicked();
  void onAllClicked();
  void onFileDoubleClicked(QListWidgetItem* item);
  // Files or folders dropped from a file manager onto the selected-file list: files are
  // added in file mode, folders (closed by "/") in folder mode; onto an empty list a drop of
  // the other kind alone switches the mode first. What cannot be added is named in one
  // message.
  void AddDroppedPaths(const std::vector<std::string>& paths);
  void onDeleteClicked();
  void onClearClicked();
  void onEntryEditClicked();
  void onCopyClicked();
  void onToStartClicked();
  void onToDataClicked();
  void onToMemoClicked();
  void onModeClicked();
  void onCollapseClicked();  // "△"
  void onExpandClicked();    // "▽"
  void onDirColumnsClicked();
  void onFileColumnsClicked();
  void onLookClicked();
  void onFileEditClicked();
  void onQuickClicked();
  void onFileClicked(QListWidgetItem* item);
  void onTabChanged(int index);
  // A drag of a border ended with its guide line at `guideTop` (page-body coordinates, as
  // the border's own top); the layout follows, clamped as the drag would be.
  void DropInnerBorder(int guideTop);
  void DropMainBorder(int guideTop);
  // Right-clicks at vertical position y of the folder, file or selection list.
  void JumpFromFolderList(int y);
  void JumpFromFileList(int y);
  void JumpFromSelectionList(int y);

  // ---- controls (for the frame's hints and for tests) ----
  QGroupBox* selectionBox = nullptr;
  QComboBox* driveBox = nullptr;
  QComboBox* filterBox = nullptr;
  QPushButton* collapseButton = nullptr;
  QListWidget* folderList = nullptr;
  QFrame* innerBorder = nullptr;
  QListWidget* fileList = nullptr;
  QPushButton* dirColumnsButton = nullptr;
  QPushButton* fileColumnsButton = nullptr;
  QPushButton* quickButton = nullptr;
  QPushButton* lookButton = nullptr;
  QPushButton* fileEditButton = nullptr;
  QPushButton* modeButton = nullptr;
  QCheckBox* subFoldersBox = nullptr;
  QPushButton* allButton = nullptr;
  QPushButton* addButton = nullptr;
  QFrame* mainBorder = nullptr;
  QTreeView* selectionList = nullptr;
  QPushButton* expandButton = nullptr;
  QPushButton* clearButton = nullptr;
  QPushButton* deleteButton = nullptr;
  QPushButton* entryEditButton = nullptr;
  QPushButton* copyButton = nullptr;
  QTabWidget* tabs = nullptr;
  NameSearchTab* searchTab = nullptr;
  QWidget* rightPanel = nullptr;
  QPushButton* closeButton = nullptr;
  QPushButton* toStartButton = nullptr;
  QPushButton* toDataButton = nullptr;
  QPushButton* toMemoButton = nullptr;
  QFrame* innerGuide = nullptr;
  QFrame* mainGuide = nullptr;
  SelectedFileModel* model() const { return model_; }

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void ReadSettings();
  void WriteSettings();
  void OpenStartFolder();
  void FillFiles();
  void SetMode(bool folderMode);
  zk::FileMode ModeFromPage() const;
  void AppendFile(const std::string& name);
  void ChangeEntries(const std::function<void()>& change);
  std::vector<int> SelectedRows() const;
  int CurrentRow() const;
  std::string FileListName(const QListWidgetItem* item) const;
  void ApplyColumns(QListWidget* list, int count);
  void SetFolderPanelHeight(int height);
  void SetUpperHeight(int height);
  int MaxUpperHeight() const;
  bool BorderEvent(QFrame* border, QFrame* guide, QEvent* event);
  void PlaceLook();
  bool SearchTabShowing() const;
  // Pixels of a layout drawn for a 12-pixel Windows font, in this font's pixels.
  int Wide(int designPixels) const;
  int High(int designPixels) const;

  ProgramState& state_;
  bool openedByQuickList_;
  TargetList& selection_;              // state_.FileSelect.Targets
  std::vector<std::string>& scratch_;  // state_.FileSelect.Scratch
  SelectedFileModel* model_ = nullptr;
  FolderBrowser* browser_ = nullptr;
  QWidget* body_ = nullptr;        // the group box's inside: borders and guides live here
  QWidget* upperPart_ = nullptr;   // drive bar, folder and file lists, button column
  QWidget* driveBar_ = nullptr;
  QWidget* listArea_ = nullptr;    // folder panel, inner border and file list
  QWidget* folderPanel_ = nullptr;
  QWidget* lower_ = nullptr;       // the selection list and its buttons
  bool folderMode_ = false;
  bool dragging_ = false;
  bool settingsWritten_ = false;
  int dirColumns_ = 0;
  int fileColumns_ = 0;
  int folderChanges_ = 0;
  int narrowPanelWidth_ = 0;  // the right panel while tab "0" shows
};

// Opens the page modally and destroys it when it closes; the result of its exec().
int OpenFileSelectPage(ProgramState& state, bool openedByQuickList);

}  // namespace zk
