// What the File Select page's "to Start" hands to the Extract Start page.
//
// Brief overview: the File Select page owns its selection (a TargetList) and is gone once
// "to Start" has closed it; the Extract Start page owns a TargetList of its own. "to Start"
// opens the Extract Start page through the page manager and, when the page implements
// SelectionReceiver, gives it one SelectionHandover.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace zk {

// The captions of the selection area (and of the Extract Start page's mode caption).
inline const QString kFileModeCaption = QStringLiteral("ファイルを選択");
inline const QString kFolderModeCaption = QStringLiteral("フォルダを選択");

struct SelectionHandover {
  // Folder mode (caption "フォルダを選択", sub-folder box shown); else file mode
  // (caption "ファイルを選択", sub-folder box hidden, first header section 50 wide).
  bool folderMode = false;
  // The sub-folder box's state; meaningful in folder mode only.
  bool subFolders = false;
  // The mask of the chosen filter entry ("*.txt", "*.doc;*.ini"); "*.*" when the filter
  // list has no entries.
  std::string filterMask = "*.*";
  // The selected files or folders (file-system bytes, folders closed by "/"), in order,
  // duplicates kept. Empty: the receiver keeps the lists it has.
  std::vector<std::string> entries;
};

class SelectionReceiver {
 public:
  virtual ~SelectionReceiver() = default;
  // Takes the mode, the mask and the sub-folder box; with entries, its Entries and its
  // TargetFiles both become a copy of them (file mode is thereby resolved already, the
  // folder modes are resolved by the run).
  virtual void ReceiveSelection(const SelectionHandover& selection) = 0;
};

}  // namespace zk
