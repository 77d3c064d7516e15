// The drive box, folder list and filter box that the folder selector and the load and save
// dialog share, and the listing of a folder's files through a filter.
//
// Brief overview: a FolderBrowser owns no window; it creates the three controls as children
// of the dialog that places them, keeps the current folder (file-system bytes, closed by "/")
// and says when the folder or the filter changed. Mounted volumes stand in for drives.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QWidget;

namespace zk {

class MessageService;

// True when the file name matches one of the patterns ("*" any run, "?" one byte; letters
// compared lower-cased). "*.*" and "*" match every name, also one without an extension.
bool MatchesFilter(std::string_view name, const std::vector<std::string>& patterns);

// The patterns of one filter entry, split at ";" ("*.doc;*.ini").
std::vector<std::string> SplitFilterPatterns(const QString& patterns);

// The names (not paths) of the files directly in the folder that match the patterns, sorted
// by their lower-cased form. Regular files and links to them only; folders, links to folders
// and special files are left out, as are files that vanish meanwhile.
std::vector<std::string> ListFilteredFiles(const std::string& folder,
                                           const std::vector<std::string>& patterns);

class FolderBrowser : public QObject {
  Q_OBJECT

 public:
  // The controls become children of `owner`; messages (may be null) shows the warning of a
  // volume that cannot be read.
  FolderBrowser(MessageService* messages, QWidget* owner);

  QComboBox* DriveBox() const { return driveBox_; }
  QListWidget* FolderList() const { return folderList_; }
  QComboBox* FilterBox() const { return filterBox_; }

  // The current folder, closed by "/".
  const std::string& Folder() const { return folder_; }
  // Shows the folder (file-system bytes). False, and nothing changes, when it is no folder.
  bool SetFolder(const std::string& folder);

  // Fills the filter box from a filter list "title|patterns|title|patterns..." (a title
  // without its patterns is dropped) and selects its first entry.
  void SetFilterList(const QString& filterList);
  // The patterns of the selected filter entry; {"*"} when there is none.
  std::vector<std::string> Patterns() const;

  // Refills the drive box and the folder list from the disk.
  void Refresh();

  // Enter in the folder list opens the folder and goes no further: the dialog's default
  // button would otherwise take it too.
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void folderChanged();
  void filterChanged();

 private:
  void FillDrives();
  void FillFolders();
  void onDriveChosen(int index);
  void onFolderActivated(QListWidgetItem* item);

  MessageService* messages_;
  QComboBox* driveBox_;
  QListWidget* folderList_;
  QComboBox* filterBox_;
  std::string folder_;
  bool filling_ = false;  // the drive box is being refilled: its signals are not choices
};

}  // namespace zk
