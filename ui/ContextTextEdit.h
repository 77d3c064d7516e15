// The Data View's context text area: a read-only, word-wrapping QPlainTextEdit that holds one
// block per logical line, so the context view can add or remove a single line at either end.
#pragma once

#include <QPlainTextEdit>
#include <string>

#include "addressdata/ContextView.h"

namespace zk {

class ContextTextEdit : public QPlainTextEdit, public ContextTextArea {
  Q_OBJECT

 public:
  explicit ContextTextEdit(QWidget* parent = nullptr);

  // ContextTextArea. Lines are CP932 bytes; a lone LF inside a source line is shown as a
  // break within its block, so it never makes a line of its own.
  void InsertFirst(const std::string& line) override;
  void AppendLast(const std::string& line) override;
  void RemoveFirst() override;
  void RemoveLast() override;
  void Clear() override;
  void CaretToStart() override;

  // Logical lines on show.
  int LineCount() const { return lines_; }
  // The text of logical line i (0-based), as shown.
  QString LineText(int i) const;

 private:
  int lines_ = 0;
};

}  // namespace zk
