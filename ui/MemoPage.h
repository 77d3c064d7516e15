// Memo page: a small plain-text editor page with backups (CP932 text on disk).
#pragma once

#include <QMenu>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

#include "base/Services.h"
#include "codec/Codec.h"
#include "ui/ChildPage.h"
#include "ui/OptionsDialog.h"

namespace zk {

class FileDialogs;

// The memo's editing control: plain text, Tab types a tab, and no more than
// kMaxCharacters characters are accepted (typing, pasting and inserting stop there).
class MemoEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int kMaxCharacters = 650000;

  explicit MemoEdit(QWidget* parent = nullptr);

  // Characters in the text (a line break counts one).
  int Length() const;
  // Inserts at the caret, replacing the selection, as much of the text as fits.
  void InsertLimited(const QString& text);
  // Adds the text as new lines at the end, as much of it as fits.
  void AppendLimited(const QString& lines);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  int Room() const;  // characters that can still be inserted in place of the selection
};

// The backup name: the extension of the file-name part replaced by ".BAK", or ".BAK"
// appended when it has none (a leading dot does not start an extension).
std::string BackupName(const std::string& path);
// The name with ".txt" appended when its file-name part has no extension.
std::string WithTextExtension(const std::string& path);
// The editor's text as it is stored: CP932 with CR LF after every line (a text ending
// in a line break gets no extra empty line). ok is false, with the first character CP932
// cannot hold, when the text cannot be stored.
EncodeResult MemoTextBytes(const QString& text);
// A file's bytes as editor text: CP932 decoded losslessly, CR LF, CR and LF ending lines.
QString MemoTextFromBytes(std::string_view bytes);
// The same for a UTF-8 file (a leading byte-order mark dropped).
QString MemoTextFromUtf8(std::string_view bytes);
// The same for a UTF-16 file with its byte-order mark (little-endian unless bigEndian).
QString MemoTextFromUtf16(std::string_view bytes, bool bigEndian);
// The question for a file that reads as UTF-8, after "「" and its file name.
inline constexpr const char* kAskOpenAsUtf8 =
    "」は CP932 (Shift_JIS) のテキストではないようです（UTF-8 のようです）。\n"
    "UTF-8 として開きますか？　保存するときは CP932 に変換します。";
// The same for a file that begins with a UTF-16 byte-order mark.
inline constexpr const char* kAskOpenAsUtf16 =
    "」は CP932 (Shift_JIS) のテキストではないようです（UTF-16 のようです）。\n"
    "UTF-16 として開きますか？　保存するときは CP932 に変換します。";

class MemoPage : public ChildPage, public PageFonts, public ReportSink {
  Q_OBJECT

 public:
  static constexpr long long kMaxFileBytes = 600000;  // files of this size or more are refused

  enum class DateFormat { DateTime, Date };

  MemoPage(ProgramState& state, QWidget* parent = nullptr);

  QString PageName() const override { return QStringLiteral("P4Form"); }
  QList<PageMenu> PageMenus() const override;
  bool PageCloseQuery() override;

  // The file and save dialogs (the platform's by default; tests script them).
  void SetDialogs(FileDialogs* dialogs) { dialogs_ = dialogs; }

  MemoEdit* memoEdit() const { return memoEdit_; }
  QMenu* PopupMenu() const { return popup_; }

  // Full path (file-system bytes) of the file the text was loaded from or last saved to;
  // empty for a new text.
  const std::string& MemoFileName() const { return memoFileName_; }
  bool Modified() const;

  // --- commands ---
  void onNewClicked();
  void onOpenClicked();
  // Asks to save a modified text, then loads the file (busy and size checks first).
  // Returns true when the file was loaded.
  bool LoadMemoFile(const std::string& path);
  // For a command that asks its own question before loading (the quick list): a modified
  // text is offered for saving with that question; false when the command must stop
  // (Cancel, or Yes and the save did not happen).
  bool SaveIfWanted(const char* question);
  // The memo's own save question for a modified text ("Memo のファイル が変更されています");
  // false when the command must stop (Cancel, or Yes and the save did not happen).
  bool AskToSave();
  // Loads without the save question (the caller asked it); busy and size checks first.
  bool LoadWithoutAsking(const std::string& path) { return LoadChecked(path); }
  // Saves a modified text to MemoFileName (Save As when there is none or it is gone),
  // keeping the old file as the ".BAK" backup. True when the text is saved or had no
  // changes; false when it was not saved (cancelled, refused or failed, all reported).
  bool SaveMemo();
  // Asks for a name and saves there, modified or not. True when saved.
  bool SaveAs();
  // Inserts the current date ("yyyy/mm/dd") or date and time at the caret; does nothing
  // while text is selected.
  void InsertDate(DateFormat format);

  // --- what the Data View and the runs use ---
  void AppendLine(const QString& line);
  void AppendLines(const QStringList& lines);
  void AppendCp932Line(std::string_view line);
  // Pastes the clipboard's text at the caret, replacing the selection.
  void PasteAtCaret();
  void InsertAtCaret(const QString& text);
  void ClearText();
  // ReportSink: a report line (UTF-8, paths as file-system bytes) appended at the end.
  void ReportLine(const std::string& line) override;

  // PageFonts: the "MemoFont" section chosen in the options dialog.
  void ApplyChosenFont(std::string_view section, const FontDescription& font) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool LoadChecked(const std::string& path);
  // The text as stored on disk; false, with a message naming the first character CP932
  // cannot hold, when it cannot be stored.
  bool StorableText(std::string& bytes);
  // Backs up an existing file (when asked) and writes the bytes. False, reported, on failure.
  bool WriteMemo(const std::string& path, const std::string& bytes, bool backup);
  void SetFileName(const std::string& path);
  void BuildMenus();
  MessageService& Messages();

  MemoEdit* memoEdit_;
  FileDialogs* dialogs_;
  std::string memoFileName_;
  QMenu* fileMenu_ = nullptr;
  QMenu* editMenu_ = nullptr;
  QMenu* popup_ = nullptr;
};

}  // namespace zk
