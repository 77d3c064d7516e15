// Extension-set dialog: the extension filter list edited as four title and pattern rows.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <string>
#include <string_view>

#include "ui/ProgramState.h"

class QLineEdit;

namespace zk {

struct FilterRow {
  QString Title;
  QString Patterns;
};
using FilterRows = std::array<FilterRow, 4>;

// The rows a filter list fills: every "|" ends a segment (text after the last "|" is not
// one); with n segments, row 4 gets segments 7 and 8 when n > 8, row 3 gets 5 and 6 when
// n > 6, row 2 gets 3 and 4 when n > 4, row 1 gets 1 and 2 when n > 2. So the default
// list's fourth pair (all files, without a closing "|") falls where the dialog keeps its
// own closing pair and leaves row 4 empty.
FilterRows FilterRowsFromList(const QString& filterList);

// A row's title and patterns are stored as one piece title|patterns| of at most 50 bytes,
// so the two fields of a row hold at most this many CP932 bytes together.
inline constexpr std::size_t kFilterRowBytes = 48;
// The CP932 length of a text; a character CP932 cannot hold counts as two bytes.
std::size_t Cp932Bytes(const QString& text);

// The CP932 prefix of at most `maxBytes` bytes that does not end inside a two-byte
// character.
std::string CutCp932(std::string_view text, std::size_t maxBytes);

// Builds the list from rows given as CP932 bytes: each row with patterns gives
// title|patterns| cut to 50 bytes (rows without patterns give nothing), the text is cut
// to 100, 150 and 200 bytes after rows 2, 3 and 4, then "All Files|*.*" is appended and
// the whole cut to 250 bytes. Cuts never split a two-byte character.
std::string BuildFilterList(const std::array<std::pair<std::string, std::string>, 4>& rows);

// The list from the dialog's rows. When a field holds a character CP932 cannot store,
// returns false and names it in `problem` (UTF-8).
bool BuildFilterList(const FilterRows& rows, QString& list, std::string& problem);

class ExtensionSetDialog : public QDialog {
  Q_OBJECT

 public:
  ExtensionSetDialog(ProgramState& state, QWidget* parent = nullptr);

  QLineEdit* TitleField(int row) const { return titles_[static_cast<std::size_t>(row)]; }
  QLineEdit* PatternsField(int row) const { return patterns_[static_cast<std::size_t>(row)]; }

  // OK: builds the list, stores it in FilterList and closes; a field CP932 cannot store
  // keeps the dialog open with a message.
  void onOkClicked();

 signals:
  // The new list, after OK; the File Select page, when it is showing, takes it at once.
  void FilterListChanged(const QString& filterList);

 protected:
  void showEvent(QShowEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void FillRows();

  ProgramState& state_;
  std::array<QLineEdit*, 4> titles_{};
  std::array<QLineEdit*, 4> patterns_{};
};

}  // namespace zk
