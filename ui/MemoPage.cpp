// Memo page: a small plain-text editor page with backups (CP932 text on disk).
#include "ui/MemoPage.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QVBoxLayout>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "base/Messages.h"
#include "files/FileSystem.h"
#include "files/SafeFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"
#include "ui/FileDialogs.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgressBox.h"
#include "ui/QtText.h"

namespace zk {
namespace {

const char* const kAskToSave = "Memo のファイル が変更されています\nセーブ しますか？";
// SetFileName builds its captions with the same " Memo - " start. The frame's page table
// recognises this page by how its caption begins, so both have to change together with that row.
const QString kNewCaption = QStringLiteral(" Memo - New File ");
// The popup entry and the title of the dialog it opens.
const QString kSaveAsCaption = QStringLiteral("名前をつけて保存");

// Offset of the extension's "." in the file-name part, or npos.
std::size_t ExtensionDot(const std::string& path) {
  // Only a dot inside the file name counts: in "/a.b/notes" the last dot is at 2 and the name
  // starts at 5, so there is no extension. A leading dot, as in ".notes", sits at nameStart itself
  // and is not one either.
  const std::size_t nameStart = path.size() - FileNamePart(path).size();
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) return std::string::npos;
  return dot;
}

// A regular file (or a link to one): folders and special files are never read or
// written as memo texts (reading a FIFO or a device would never end).
bool FileExists(const std::string& path, long long* size = nullptr) {
  // stat follows links, so the size is that of the target. *size is written only on success; a
  // caller that gets false still has its old value.
  struct stat st {};
  if (!SourceFileExists(path) || ::stat(path.c_str(), &st) != 0) return false;
  if (size) *size = static_cast<long long>(st.st_size);
  return true;
}

std::string ReadWholeFile(const std::string& path) {
  // Binary mode keeps the bytes as stored, since the encoding and the line ends are worked out
  // later from them. Failure to open or read throws and never returns a partial text.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError(path, "開けません");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw FileError(path, "読み込めません");
  return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// MemoEdit

MemoEdit::MemoEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

// Qt counts the paragraph mark that closes the last block, so an empty document has a
// characterCount() of 1 and a Length() of 0.
int MemoEdit::Length() const { return document()->characterCount() - 1; }

// Selected characters count as free because the insertion replaces them: in a full text with 3
// characters selected, 3 may be typed. Callers treat zero or less as full.
int MemoEdit::Room() const {
  const QTextCursor c = textCursor();
  return kMaxCharacters - Length() + (c.selectionEnd() - c.selectionStart());
}

// Cuts what does not fit instead of refusing it. insertPlainText replaces the selection, which is
// what Room() reckons with.
void MemoEdit::InsertLimited(const QString& text) {
  const int room = Room();
  if (room <= 0) return;
  insertPlainText(text.size() > room ? text.left(room) : text);
}

// Writes through a cursor of its own at the end, not through the caret, so a selection is not
// replaced and is not counted as room. The insertion sets the document's modified flag, so
// appended lines are asked about before they are discarded.
void MemoEdit::AppendLimited(const QString& lines) {
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  // A text that ends in a line break goes on in its empty last line.
  const bool startsNewLine = Length() > 0 && !document()->lastBlock().text().isEmpty();
  // The line break put in front takes one of the free places: with 5 left and a break needed, at
  // most 4 characters of the new text go in. After "a" the line "b" gives "a\nb", and after "a\n"
  // it gives "a\nb" too.
  const int room = kMaxCharacters - Length() - (startsNewLine ? 1 : 0);
  if (room <= 0) return;
  QString text = lines.size() > room ? lines.left(room) : lines;
  if (startsNewLine) text.prepend(QLatin1Char('\n'));
  end.insertText(text);
}

// Holds back only keys that would add text. Backspace and Delete carry control characters or no
// text, so they still work when the editor is full, as do the Ctrl shortcuts.
void MemoEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const bool inserts = !text.isEmpty() && (text.at(0).isPrint() || text == QLatin1String("\t") ||
                                           event->key() == Qt::Key_Return ||
                                           event->key() == Qt::Key_Enter);
  if (inserts && !(event->modifiers() & Qt::ControlModifier) && Room() < text.size()) {
    // Accepting the event ends it here; an ignored key would travel on to the parent widget.
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// Qt brings both pasted and dropped data here. Taking just the plain text keeps formatting and
// other content out and puts the length limit on both ways in.
void MemoEdit::insertFromMimeData(const QMimeData* source) {
  if (source && source->hasText()) InsertLimited(source->text());
}

void MemoEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Text composed with an input method arrives here and not in keyPressEvent, so the limit is
  // applied again. The replacement event keeps the preedit text, its attributes and the replaced
  // range; only the committed string is shortened.
  const int room = Room();
  if (event->commitString().size() > room) {
    QInputMethodEvent cut(event->preeditString(), event->attributes());
    // A negative room must become 0, because QString::left returns the whole string for a negative
    // length.
    cut.setCommitString(event->commitString().left(std::max(room, 0)),
                        event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&cut);
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
}

// ---------------------------------------------------------------------------------------
// Text and names

std::string BackupName(const std::string& path) {
  // "notes.txt" and "notes" both give "notes.BAK". A path that already ends in ".BAK" gives
  // itself, which WriteMemo checks for.
  const std::size_t dot = ExtensionDot(path);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ".BAK";
}

std::string WithTextExtension(const std::string& path) {
  // "notes" becomes "notes.txt"; "notes.log" keeps its extension.
  return ExtensionDot(path) == std::string::npos ? path + ".txt" : path;
}

EncodeResult MemoTextBytes(const QString& text) {
  QString stored = text;
  // These replacements swap one character for one, and the final line break is added at the end.
  // Positions in `stored` therefore match those in the editor's text, on which the line numbers in
  // StorableText depend.
  stored.replace(QChar::LineSeparator, QLatin1Char('\n'));
  stored.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  if (!stored.isEmpty() && !stored.endsWith(QLatin1Char('\n'))) stored += QLatin1Char('\n');
  EncodeResult enc = Cp932FromQString(stored);
  if (!enc.ok) return enc;
  std::string bytes;
  bytes.reserve(enc.bytes.size() + enc.bytes.size() / 16);
  // Line ends become CR LF after encoding: "a\nb" is stored as "a\r\nb\r\n", an empty text as no
  // bytes. Going byte by byte works because the second byte of a CP932 character is never LF.
  for (char c : enc.bytes) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  enc.bytes = std::move(bytes);
  return enc;
}

namespace {

// CR LF and a lone CR end a line; the editor's lines end with LF.
std::string LinesOf(std::string_view bytes) {
  std::string lines;
  lines.reserve(bytes.size());
  // "a\r\nb\rc" becomes "a\nb\nc". The LF after a CR is skipped so that the pair does not make two
  // lines, and the index test covers a CR as the very last byte.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      lines += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      lines += bytes[i];
    }
  }
  return lines;
}

}  // namespace

QString MemoTextFromBytes(std::string_view bytes) { return QStringFromCp932(LinesOf(bytes)); }

QString MemoTextFromUtf16(std::string_view bytes, bool bigEndian) {
  // Just the mark of the chosen byte order is dropped; a text without one is decoded from its
  // first byte.
  if (bytes.starts_with(bigEndian ? "\xFE\xFF" : "\xFF\xFE")) bytes.remove_prefix(2);
  QStringDecoder decode(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
  QString text = decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // Line ends are converted after decoding, since in UTF-16 a byte 0x0D can be half of another
  // character. The pair goes first, or each CR LF would turn into two line breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

QString MemoTextFromUtf8(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // LinesOf can work on the undecoded bytes here: in UTF-8, CR and LF never occur inside a longer
  // character.
  const std::string lines = LinesOf(bytes);
  return QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size()));
}

// ---------------------------------------------------------------------------------------
// MemoPage

MemoPage::MemoPage(ProgramState& state, QWidget* parent)
    : ChildPage(state, parent), dialogs_(&SystemDialogs()) {
  // The editor has to exist before ApplyChosenFont and BuildMenus, which both use it.
  memoEdit_ = new MemoEdit(this);
  memoEdit_->setObjectName(QStringLiteral("memoEdit"));
  memoEdit_->setStatusTip(QStringLiteral(
      "簡易エディタです。Data ﾍﾟｰｼﾞ から、ﾃｷｽﾄﾃﾞｰﾀ が書き込まれます。"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memoEdit_);
  setFocusProxy(memoEdit_);

  // A reference, not a copy: the font is read into the ScratchFont of the program state and
  // applied from there.
  FontDescription& scratch = state.ScratchFont;
  SettingsFile(state.SettingsPath).ReadFont(settings::kMemoFontSection, scratch);
  ApplyChosenFont(settings::kMemoFontSection, scratch);

  BuildMenus();
  memoEdit_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(memoEdit_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->exec(memoEdit_->mapToGlobal(at)); });

  // An empty name marks a text without a file; SaveMemo then goes to SaveAs.
  memoFileName_.clear();
  setWindowTitle(kNewCaption);
  memoEdit_->document()->setModified(false);
}

void MemoPage::BuildMenus() {
  fileMenu_ = new QMenu(QStringLiteral("ﾌｧｲﾙ (&F)    "), this);
  QAction* newAction =
      fileMenu_->addAction(QStringLiteral("新規作成 (&N)"), this, &MemoPage::onNewClicked);
  QAction* openAction =
      fileMenu_->addAction(QStringLiteral("開く (&O)"), this, &MemoPage::onOpenClicked);
  QAction* saveAction =
      fileMenu_->addAction(QStringLiteral("上書き保存 (&A)"), this, [this] { SaveMemo(); });
  QAction* saveAsAction =
      fileMenu_->addAction(QStringLiteral("名前をつけて保存 (&S)"), this, [this] { SaveAs(); });
  fileMenu_->addAction(QStringLiteral("print"));  // no action

  editMenu_ = new QMenu(QStringLiteral("編集 (E)    "), this);
  QAction* copy =
      editMenu_->addAction(QStringLiteral("ｺﾋﾟｰ (&C)"), memoEdit_, &QPlainTextEdit::copy);
  QAction* cut = editMenu_->addAction(QStringLiteral("切り取り (&T)"), memoEdit_, &QPlainTextEdit::cut);
  // Paste goes through PasteAtCaret and so through the length limit.
  QAction* paste =
      editMenu_->addAction(QStringLiteral("貼り付け (&P)"), this, &MemoPage::PasteAtCaret);
  QAction* remove = editMenu_->addAction(QStringLiteral("削除 (&D)"), this,
                                         [this] { memoEdit_->textCursor().removeSelectedText(); });
  QAction* selectAll =
      editMenu_->addAction(QStringLiteral("すべてを選択 (&S)"), memoEdit_, &QPlainTextEdit::selectAll);

  // The pop-up menu shares the actions under its own captions.
  popup_ = new QMenu(this);
  // A pop-up item triggers the menu's own action, so each shared command is connected to its work
  // in one place.
  auto share = [this](const QString& caption, QAction* action) {
    QAction* item = popup_->addAction(caption);
    connect(item, &QAction::triggered, action, &QAction::trigger);
  };
  share(QStringLiteral("コピー"), copy);
  share(QStringLiteral("貼り付け"), paste);
  share(QStringLiteral("切り取り"), cut);
  share(QStringLiteral("すべてを選択"), selectAll);
  share(QStringLiteral("削除"), remove);
  popup_->addSeparator();
  share(QStringLiteral("新規作成"), newAction);
  share(QStringLiteral("開く"), openAction);
  share(kSaveAsCaption, saveAsAction);
  share(QStringLiteral("上書き保存"), saveAction);
  popup_->addSeparator();
  popup_->addAction(QStringLiteral("DateTime"), this, [this] { InsertDate(DateFormat::DateTime); });
  popup_->addAction(QStringLiteral("Date"), this, [this] { InsertDate(DateFormat::Date); });
}

QList<PageMenu> MemoPage::PageMenus() const { return {{fileMenu_, 0}, {editMenu_, 2}}; }

MessageService& MemoPage::Messages() {
  // The program's message service comes first, which lets a scripted one answer. The fallback is
  // created at first use and shared by all memo pages.
  if (State().Messages) return *State().Messages;
  static QtMessageService fallback;
  return fallback;
}

bool MemoPage::Modified() const { return memoEdit_->document()->isModified(); }

void MemoPage::showEvent(QShowEvent* event) {
  ChildPage::showEvent(event);
  memoEdit_->setFocus();
}

void MemoPage::SetFileName(const std::string& path) {
  memoFileName_ = path;
  setWindowTitle(path.empty() ? kNewCaption
                              : QStringLiteral(" Memo - ") + QStringFromPath(FileNamePart(path)));
}

bool MemoPage::AskToSave() { return SaveIfWanted(kAskToSave); }

// True means the caller may replace or drop the text. "No" also gives true but leaves the modified
// flag set, so if the command is then given up, the changes are still asked about next time.
bool MemoPage::SaveIfWanted(const char* question) {
  if (!Modified()) return true;
  switch (Messages().AskYesNoCancel(question)) {
    case Answer::Cancel:
      return false;
    case Answer::No:
      return true;
    case Answer::Yes:
      // A save that did not happen (its dialog cancelled, a refused text, a failed write)
      // stops the command, or the text would be lost.
      return SaveMemo();
  }
  return false;
}

void MemoPage::onNewClicked() {
  if (!AskToSave()) return;
  ClearText();
  SetFileName({});
}

void MemoPage::onOpenClicked() {
  // The question comes before the file dialog. Cancelling the dialog afterwards leaves text, name
  // and modified flag as they are.
  if (!AskToSave()) return;
  FileDialogRequest request;
  request.Title = QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ を開く");
  request.Filters = QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ(*.txt)|*.txt|すべてのﾌｧｲﾙ(*.*)|*.*");
  if (!memoFileName_.empty()) request.Folder = QFileInfo(QStringFromPath(memoFileName_)).absolutePath();
  const QString chosen = dialogs_->OpenFileName(this, request);
  if (chosen.isEmpty()) return;
  LoadChecked(PathFromQString(chosen));
}

bool MemoPage::LoadMemoFile(const std::string& path) {
  if (!AskToSave()) return false;
  return LoadChecked(path);
}

// Does not ask about unsaved changes; onOpenClicked and LoadMemoFile do that first. The refusals
// come before setPlainText, so they leave the old text and name in place. A missing file is
// refused without a message.
bool MemoPage::LoadChecked(const std::string& path) {
  long long size = 0;
  if (!FileExists(path, &size)) return false;
  const std::string busy = State().Run.CurrentSearchFile();
  if (!busy.empty() && LowerAscii(busy) == LowerAscii(path)) {
    Messages().Message("このファイルは現在検索中です。\nアクセスできません。");
    return false;
  }
  // Tested on the size from stat, before any byte is read. A file of exactly kMaxFileBytes is
  // refused too.
  if (size >= kMaxFileBytes) {
    Messages().Message("サイズが大きくて読み込めません。");
    return false;
  }
  try {
    std::string bytes;
    {
      // The inner block ends the wait cursor before a question box can appear; a second one covers
      // the conversion.
      WaitCursor wait;
      bytes = ReadWholeFile(path);
    }
    // A UTF-8 or UTF-16 file shown as CP932 would be mojibake (and a UTF-16 one saved after
    // an edit would get broken line ends): say so and offer to read it in its encoding.
    // Saving writes CP932 as always, and refuses what CP932 cannot hold.
    enum class Form { Cp932, Utf8, Utf16Le, Utf16Be };
    Form form = Form::Cp932;
    const char* question = nullptr;
    // The byte order marks are tested first; neither 0xFF nor 0xFE can occur in UTF-8.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
      form = bytes[0] == '\xFF' ? Form::Utf16Le : Form::Utf16Be;
      question = kAskOpenAsUtf16;
    } else if (LooksLikeUtf8(bytes)) {
      form = Form::Utf8;
      question = kAskOpenAsUtf8;
    }
    if (question) {
      switch (Messages().AskYesNoCancel("「" + std::string(FileNamePart(path)) + question)) {
        case Answer::Cancel:
          return false;
        case Answer::Yes:
          break;
        case Answer::No:
          form = Form::Cp932;
          break;
      }
    }
    WaitCursor wait;
    switch (form) {
      case Form::Cp932:
        // setPlainText bypasses InsertLimited: a loaded text is bounded by kMaxFileBytes, not by
        // kMaxCharacters.
        memoEdit_->setPlainText(MemoTextFromBytes(bytes));
        break;
      case Form::Utf8:
        memoEdit_->setPlainText(MemoTextFromUtf8(bytes));
        break;
      case Form::Utf16Le:
      case Form::Utf16Be:
        memoEdit_->setPlainText(MemoTextFromUtf16(bytes, form == Form::Utf16Be));
        break;
    }
    memoEdit_->document()->setModified(false);
    SetFileName(path);
  } catch (const std::exception& e) {
    ReportError(Messages(), e);
    return false;
  }
  memoEdit_->setFocus();
  return true;
}

bool MemoPage::SaveMemo() {
  // An unmodified text counts as saved and the file is not touched. If the file has been removed
  // meanwhile, a changed text goes to SaveAs.
  if (!Modified()) return true;
  if (!FileExists(memoFileName_)) return SaveAs();
  std::string bytes;
  // The text is encoded in full before the file is opened for writing, so a refused text leaves
  // the file alone. The modified flag is cleared only after a successful write.
  if (!StorableText(bytes) || !WriteMemo(memoFileName_, bytes, true)) return false;
  memoEdit_->document()->setModified(false);
  return true;
}

bool MemoPage::SaveAs() {
  // A text that cannot be stored is refused before a name is asked for.
  std::string bytes;
  if (!StorableText(bytes)) return false;
  FileDialogRequest request;
  request.Title = kSaveAsCaption;
  request.Filters = QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ(*.txt)|*.txt");
  if (!memoFileName_.empty()) request.Folder = QFileInfo(QStringFromPath(memoFileName_)).absolutePath();
  const QString chosen = dialogs_->SaveFileName(this, request);
  if (chosen.isEmpty()) return false;
  // The extension is added before the probe, so the overwrite question concerns the file really
  // written: for "notes" that is "notes.txt".
  const std::string name = WithTextExtension(PathFromQString(chosen));
  const ProbeResult probe = ProbeFileName(name);
  if (probe != ProbeResult::New && probe != ProbeResult::Exists) {
    Messages().Message(kMsgBadFileName);
    return false;
  }
  const bool exists = probe == ProbeResult::Exists;
  if (exists && Messages().AskYesNo(kMsgOverwrite) != Answer::Yes) {
    return false;
  }
  // An existing file gets a backup, a new one has nothing to back up. The page takes the new name
  // only after the write succeeded.
  if (!WriteMemo(name, bytes, exists)) return false;
  SetFileName(name);
  memoEdit_->document()->setModified(false);
  return true;
}

bool MemoPage::StorableText(std::string& bytes) {
  const QString text = memoEdit_->toPlainText();
  EncodeResult enc = MemoTextBytes(text);
  if (enc.ok) {
    bytes = std::move(enc.bytes);
    return true;
  }
  auto lineOf = [&text](std::size_t offset) {
    const qsizetype line = text.left(static_cast<qsizetype>(offset)).count(QLatin1Char('\n')) + 1;
    return std::to_string(line) + " 行目の";
  };
  Messages().Message(UnencodableList(enc, lineOf) +
                     " は Shift_JIS で表せない文字です。\n保存できません。");
  return false;
}

// Without `backup`, or when the file would be its own backup ("x.BAK"), no backup name is passed
// on. Errors are reported here, so callers just stop on false.
bool MemoPage::WriteMemo(const std::string& path, const std::string& bytes, bool backup) {
  try {
    WaitCursor wait;
    // The old text stays whole under its name until the new one replaces it, and its
    // backup is complete before that; a link stays a link.
    SaveWithBackup(path, bytes, backup && BackupName(path) != path ? BackupName(path) : std::string());
  } catch (const std::exception& e) {
    ReportError(Messages(), e);
    return false;
  }
  return true;
}

void MemoPage::InsertDate(DateFormat format) {
  // A selection is left alone: the date is inserted at a bare caret and never replaces text.
  if (memoEdit_->textCursor().hasSelection()) return;
  const QString pattern = format == DateFormat::DateTime ? QStringLiteral("yyyy/MM/dd hh:mm")
                                                         : QStringLiteral("yyyy/MM/dd");
  memoEdit_->InsertLimited(QDateTime::currentDateTime().toString(pattern));
}

bool MemoPage::PageCloseQuery() {
  if (!AskToSave()) return false;
  // Reached only when the page may close. Pages is null when no page manager is set.
  if (State().Pages) State().Pages->UpdateBackdrop();
  return true;
}

void MemoPage::AppendLine(const QString& line) { memoEdit_->AppendLimited(line); }

void MemoPage::AppendLines(const QStringList& lines) {
  // Joined first, so the whole list is one insertion measured once against the limit. An empty
  // list adds nothing, not even a line break.
  if (!lines.isEmpty()) memoEdit_->AppendLimited(lines.join(QLatin1Char('\n')));
}

void MemoPage::AppendCp932Line(std::string_view line) { AppendLine(QStringFromCp932(line)); }

void MemoPage::PasteAtCaret() {
  const QString text = QApplication::clipboard()->text();
  // Inserting an empty string would still delete the selection, so an empty clipboard or one
  // without text does nothing.
  if (!text.isEmpty()) memoEdit_->InsertLimited(text);
}

void MemoPage::InsertAtCaret(const QString& text) { memoEdit_->InsertLimited(text); }

void MemoPage::ClearText() {
  // Clears the undo history as well, so the text cannot be brought back; onNewClicked asks before
  // it calls this.
  memoEdit_->clear();
  memoEdit_->document()->setModified(false);
}

// The line is decoded as path text, unlike AppendCp932Line, whose bytes are CP932.
void MemoPage::ReportLine(const std::string& line) { AppendLine(QStringFromPath(line)); }

void MemoPage::ApplyChosenFont(std::string_view section, const FontDescription& font) {
  // Fonts chosen for other sections are ignored.
  if (section != settings::kMemoFontSection) return;
  memoEdit_->setFont(QFontFromDescription(font));
  // Tab stops every eight spaces, as in the platform's own edit controls.
  memoEdit_->setTabStopDistance(memoEdit_->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
  QPalette palette = memoEdit_->palette();
  palette.setColor(QPalette::Text, QColorFromValue(font.color));
  memoEdit_->setPalette(palette);
}

}  // namespace zk

// The name must equal the one in the frame's page table, by which the page is looked up.
ZK_REGISTER_PAGE(P4Form, zk::MemoPage)
