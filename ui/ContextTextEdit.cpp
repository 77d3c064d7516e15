// The Data View's context text area.
#include "ui/ContextTextEdit.h"

#include <QTextBlock>
#include <QTextCursor>

#include "ui/QtText.h"

namespace zk {
namespace {

// Keeps one text block per logical line and edits the blocks through cursors, which work although
// the widget is read-only to the user. lines_ is the true count, since an empty document still has
// one block and could not tell no line from one empty line. For that reason the first line goes
// into the existing block, and taking the last one away goes through Clear.
QString Shown(const std::string& line) {
  QString text = QStringFromCp932(line);
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return text;
}

}  // namespace

ContextTextEdit::ContextTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Single keys are commands here.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // Read-only text still takes the caret keys and selection.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void ContextTextEdit::InsertFirst(const std::string& line) {
  if (lines_ == 0) {
    AppendLast(line);
    return;
  }
  QTextCursor c(document());
  c.movePosition(QTextCursor::Start);
  c.insertText(Shown(line));
  c.insertBlock();
  ++lines_;
}

void ContextTextEdit::AppendLast(const std::string& line) {
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  if (lines_ > 0) c.insertBlock();
  c.insertText(Shown(line));
  ++lines_;
}

void ContextTextEdit::RemoveFirst() {
  if (lines_ <= 1) {
    Clear();
    return;
  }
  // The selection runs to the start of the second block, so the break goes too and no empty block
  // stays at the top.
  QTextCursor c(document()->firstBlock());
  c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  c.removeSelectedText();
  --lines_;
}

void ContextTextEdit::RemoveLast() {
  if (lines_ <= 1) {
    Clear();
    return;
  }
  // Starting at the end of the block before takes its break along with the last line.
  QTextCursor c(document()->lastBlock().previous());
  c.movePosition(QTextCursor::EndOfBlock);
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  c.removeSelectedText();
  --lines_;
}

void ContextTextEdit::Clear() {
  clear();
  lines_ = 0;
}

void ContextTextEdit::CaretToStart() { moveCursor(QTextCursor::Start); }

QString ContextTextEdit::LineText(int i) const {
  if (i < 0 || i >= lines_) return {};
  QString text = document()->findBlockByNumber(i).text();
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

}  // namespace zk
