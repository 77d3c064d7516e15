// Quick list dialog: twenty named shortcuts per kind of page state (a folder, a prepared
// search, an address data file, a memo), registered from the pages and opened again later.
//
// Brief overview: the dialog shows one kind at a time, read from the quick list file
// (settings/QuickStore.h) each time the kind is shown; only the titles and letters of the
// kind on display live in the dialog. The pages it restores are reached through
// ProgramState and the frame's PageManager; the Extract Start and File Select pages take
// part through the small interfaces below, so the dialog names no page class of theirs.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "settings/QuickStore.h"
#include "ui/ProgramState.h"

class QCheckBox;
class QFrame;
class QListWidget;
class QMenu;
class QPushButton;

namespace zk {

// The Extract Start page as a Start slot sees it.
class QuickStartPage {
 public:
  virtual ~QuickStartPage() = default;
  // The page's selection and context settings; `sub` is "on", "off" or "no".
  virtual QuickStartState QuickState() const = 0;
  // True when the page's target list has at least one entry.
  virtual bool HasTargets() const = 0;
  // Restores a stored state: mode caption, filter, context counts, the non-empty entries
  // in order (the list emptied first) and the sub-folder box.
  virtual void RestoreQuickState(const QuickStartState& state) = 0;
};

// The File Select page as a File slot sees it (it is modal: at most one exists).
class QuickFileSelectPage {
 public:
  virtual ~QuickFileSelectPage() = default;
  // The folder the page shows (file-system bytes, with its closing "/").
  virtual std::string QuickFolder() const = 0;
  // Opens the folder in the page's folder list (and its volume in the drive drop-down).
  virtual void OpenQuickFolder(const std::string& folder) = 0;
};

class QuickListDialog : public QDialog {
  Q_OBJECT

 public:
  // The File Select page that opened the dialog, or nullptr when the frame did.
  QuickListDialog(ProgramState& state, QuickFileSelectPage* fileSelect = nullptr,
                  QWidget* parent = nullptr);

  // The kind on display, if any.
  std::optional<QuickKind> Kind() const { return kind_; }
  const QuickTitles& Slots() const { return slots_; }
  QListWidget* TitleList() const { return list_; }
  QPushButton* KindButton(QuickKind kind) const;
  QPushButton* openButton() const { return openButton_; }
  QCheckBox* fastStartBox() const { return fastStartBox_; }
  QFrame* KindBar() const { return kindBar_; }
  QMenu* PopupMenu() const { return popup_; }

  // --- the actions, each on the list's current line ---
  void ShowKind(QuickKind kind);
  void Register();
  void Delete();
  void Open();
  void Rename();
  void SaveOrder();   // "Save": writes the titles in their new order
  void Move(int step);  // -1 up, +1 down; nothing is written
  void Reset();
  void Go();
  void SetFastStart(bool on);

  // Opens the File Select page (modal) with an optional pending folder, as opened by the
  // quick list. The default runs the frame command "FileSelect"; tests put a script here.
  using FileSelectOpener = std::function<void(ProgramState&)>;
  void SetFileSelectOpener(FileSelectOpener opener) { openFileSelect_ = std::move(opener); }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int CurrentSlot() const;  // -1 when there is none
  bool SlotEmpty(int slot) const;
  // Writes the titles of the kind on display; false (reported) when the write failed.
  bool WriteTitles();
  void FillList();
  void SetTitle(int slot, const std::string& titleCp932);
  MessageService& Messages() const;
  void OpenFile(char letter);
  void OpenStart(char letter);
  void OpenData(char letter);
  void OpenMemo(char letter);
  void RegisterSlot(int slot, char letter);
  SettingsFile File() const { return SettingsFile(state_.QuickListPath); }

  ProgramState& state_;
  QuickFileSelectPage* fileSelect_;
  FileSelectOpener openFileSelect_;
  std::optional<QuickKind> kind_;
  QuickTitles slots_;
  QListWidget* list_ = nullptr;
  QFrame* kindBar_ = nullptr;
  QPushButton* kindButtons_[4] = {};
  QPushButton* openButton_ = nullptr;
  QCheckBox* fastStartBox_ = nullptr;
  QMenu* popup_ = nullptr;
  bool activatedOnce_ = false;
};

// Opens the dialog modally over the frame (what the frame's "Quick" and the File Select
// page's "Quick" do).
void RunQuickList(ProgramState& state, QuickFileSelectPage* fileSelect = nullptr);

}  // namespace zk
