// Shared program state: what the frame owns and every page and dialog reads or changes.
//
// Brief overview: the frame (MainFrame) creates one ProgramState before it is first shown and
// passes it by reference to every page and dialog it creates. The pages reach each other
// through the page pointers and the PageManager, and reach the user through Messages and
// Progress. Nothing here is a global; the core's RunState (cancel flag, CurrentSearchFile)
// is the one program-wide object, referenced through Run.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Services.h"
#include "files/SourceEncoding.h"
#include "files/Targets.h"
#include "settings/SettingsFile.h"

namespace zk {

class ChildPage;
class PageManager;
class ProgressBox;

// The value of RegisteredEditor when no editor is registered.
inline const QString kNoEditor = QStringLiteral("未登録");

// The default extension filter list (its first title is spelled this way on purpose:
// stored settings files carry it).
inline const QString kDefaultFilterList = QStringLiteral(
    "ﾃｷｽﾄﾌｧﾌｨﾙ(*.txt)|*.txt|ﾛｸﾞﾌｧｲﾙ(*.log)|*.log|その他(doc,ini)|*.doc;*.ini|"
    "すべてのﾌｧｲﾙ(*.*)|*.*");

// The platform's fonts with Japanese glyphs: a proportional one for the windows and a
// fixed-pitch one for texts that line up in columns. Each falls back to Qt's default when
// no Japanese face is installed.
QString ProportionalFontFamily();
QString FixedFontFamily();
// The installed face of that name, spelled as Qt lists it now. A face carries a name per
// language ("IPAPGothic", "IPA Pゴシック") and Qt lists the one of the user's locale, so a
// name stored under one locale is found under the other. Empty when not installed.
QString InstalledFamily(const QString& name);
// The installed face of that name, else `fallback`.
QString InstalledFamilyOr(const QString& family, const QString& fallback);

// Moves a window (at its current size) to the middle of the screen its parent is on, or of
// the primary screen; Qt would otherwise centre a dialog over its parent.
void CentreOnScreen(QWidget& window);

// The scratch font (a FontDescription, see settings/SettingsFile.h) at the Qt edge.
// A face that is not installed falls back to the proportional default.
QFont QFontFromDescription(const FontDescription& font);
// Takes face, size and style from a chosen font; the colour is left as it was.
void SetDescriptionFromQFont(const QFont& qfont, FontDescription& font);
// 0x00BBGGRR <-> QColor; negative (system) colours map to the palette's text colour.
QColor QColorFromValue(std::int32_t value);
std::int32_t ValueFromQColor(const QColor& color);

// The File Select page's selection: what the page and its search tab share. The page
// empties it when it opens; nothing of it outlives the page.
struct FileSelection {
  // Entries: the selected-file list, in file mode files, in folder mode folders closed by
  // "/". FileMode: the last mode the page or its search set (see TargetList).
  TargetList Targets;
  // The scratch list: in file mode it follows Entries step by step; in folder mode only
  // the file-name search sets it (to the folders it walked). Nothing else reads it.
  std::vector<std::string> Scratch;
};

// The Extract Start page's targets, as "to Start" (SelectionHandover) and the quick list
// hand them over. They live here, not in the page's controls, so that they are one value
// the page shows again every time it becomes active; the page writes the sub-folder box
// back when the user changes it.
struct StartTargets {
  // Entries and FilterMask as handed over; TargetFiles holds the entries (file mode) until a
  // run resolves the folders. FileMode is set from the sub-folder box when a run starts.
  TargetList Targets = [] {
    TargetList t;
    t.FilterMask.clear();  // nothing handed over yet: no filter shown
    return t;
  }();
  QString ModeCaption;  // "ファイルを選択", "フォルダを選択" or empty (nothing handed over)
  bool SubfoldersVisible = false;  // folder mode: the sub-folder box is shown
  bool SubfoldersChecked = false;
};

struct ProgramState {
  explicit ProgramState(RunState& run) : Run(run) {}
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

  // --- services, set by the frame before any page exists ---
  RunState& Run;                     // cancel flag, CurrentSearchFile, one-operation guard
  MessageService* Messages = nullptr;  // message boxes with the caption "Zakrista"
  ProgressBox* Progress = nullptr;  // the progress box (a ProgressSink)
  PageManager* Pages = nullptr;      // OpenPage, ClosePage, RescanPages, UpdateBackdrop...
  QWidget* Frame = nullptr;          // the frame window, as parent for dialogs
  std::string SettingsPath;          // the settings file (file-system bytes)
  std::string QuickListPath;         // the quick list file (file-system bytes)

  // --- page existence flags and references (valid only while the flag is set) ---
  bool FileSelectShowing = false;
  FileSelection FileSelect;  // meaningful while FileSelectShowing
  // Written by the frame only, through its page table (see PageKind in ui/MainFrame.h).
  bool ExtractStartOpen = false;
  bool DataViewOpen = false;
  bool MemoOpen = false;
  ChildPage* ExtractStart = nullptr;  // "P2Form"
  ChildPage* DataView = nullptr;      // "P3Form"
  ChildPage* Memo = nullptr;          // "P4Form"

  // --- settings read at frame creation, written back at frame close ---
  QString RegisteredEditor = kNoEditor;  // full path of the editor, or kNoEditor
  // The editor's argument template ("%f" the file, "%l" the line), one argument per word.
  QString EditorArguments = QStringLiteral("%f");
  QString FilterList = kDefaultFilterList;
  QString HintSwitch = QStringLiteral("on");  // at most 4 characters: "on", "off", other
  bool FastStart = false;  // written at once by the quick list, not by the frame
  // "文字コード" of the Extract Start page (which writes it): how every page reads source
  // files, so that the Data View's context, export and AND search count lines as the run did.
  EncodingChoice SourceEncoding = EncodingChoice::Auto;

  // --- other shared state ---
  StartTargets ExtractTargets;  // the Extract Start page's targets (see StartTargets)
  bool StartQuickPending = true;  // the quick list has not yet been active in this run
  bool LookOpen = false;          // the "Look" viewer exists
  QPointer<QWidget> Look;         // the viewer while it exists, so the frame can close it
  QString PendingFileSelectFolder;  // folder the File Select page opens next, then cleared
  bool FileSelectFromQuick = false;  // the quick list opens the File Select page ("Quick" off)
  bool BorderDragging = false;
  QFont DialogFont;               // the toolbar's font; given to some dialogs
  // The one font through which every font setting is read (SettingsFile::ReadFont),
  // chosen and written (WriteFont); it keeps what was read or chosen last.
  FontDescription ScratchFont;
};

}  // namespace zk
