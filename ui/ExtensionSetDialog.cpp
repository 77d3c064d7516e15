// Extension-set dialog: the extension filter list as four title and pattern rows.
#include "ui/ExtensionSetDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QValidator>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Cp932.h"
#include "ui/QtText.h"

namespace zk {

// A list such as "A|*.a|B|*.b|All Files|*.*" splits into six parts. Dropping the last leaves n =
// 5, so rows 1 and 2 are filled (5 > 2, 5 > 4) and row 3 stays empty (5 > 6 fails).
FilterRows FilterRowsFromList(const QString& filterList) {
  QStringList segments = filterList.split(QLatin1Char('|'));
  // split gives at least one part even for an empty text, so there is something to remove.
  segments.removeLast();  // the text after the last "|" (all of it when there is none)
  const qsizetype n = segments.size();
  FilterRows rows;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const qsizetype first = static_cast<qsizetype>(row) * 2;  // 0-based title segment
    if (n > first + 2) {
      rows[row].Title = segments[first];
      rows[row].Patterns = segments[first + 1];
    }
  }
  return rows;
}

// Walks from the start because a CP932 trail byte can have the value of a lead byte, so a cut
// position cannot be judged from its own byte. Three two-byte characters cut to 5 bytes give 4:
// end goes 0, 2, 4, and 4 + 2 exceeds 5.
std::string CutCp932(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t end = 0;
  while (end < text.size()) {
    // A lead byte that ends the text counts as one byte, so end cannot pass text.size().
    std::size_t width =
        IsLeadByte(static_cast<unsigned char>(text[end])) && end + 1 < text.size() ? 2 : 1;
    if (end + width > maxBytes) break;
    end += width;
  }
  return std::string(text.substr(0, end));
}

std::size_t Cp932Bytes(const QString& text) {
  EncodeResult enc = Cp932FromQString(text);
  if (enc.ok) return enc.bytes.size();
  // A character CP932 cannot hold is refused at OK; until then it counts as two bytes.
  std::size_t bytes = 0;
  for (QChar c : text) {
    // A surrogate pair is counted once, at its high half, and so gives two bytes.
    if (c.isLowSurrogate()) continue;
    const char16_t u = c.unicode();
    // ASCII, half-width katakana and the fallback range take one byte each, everything else two.
    bytes += (u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F) ||
              (u >= kFallbackFirst && u <= kFallbackLast)) ? 1 : 2;
  }
  return bytes;
}

namespace {

// Keeps a row's title and patterns within what the list stores of it: what was just typed
// or pasted (the text before the cursor) is shortened until the row fits; "|" is never taken.
class RowLengthValidator : public QValidator {
 public:
  // The partner is only borrowed. The validator belongs to the field it guards, and both fields
  // are children of the same dialog.
  RowLengthValidator(const QLineEdit* partner, QObject* parent)
      : QValidator(parent), partner_(partner) {}

  // Edits the text and cursor in place, so an overlong paste is trimmed instead of refused whole.
  // With 40 bytes in the partner, pasting ";*.log" after "*.txt" gives 51 bytes; three characters
  // go and "*.txt;*." fills the 48 exactly.
  State validate(QString& input, int& pos) const override {
    // A "|" would end the field inside the list and shift every pair after it.
    for (qsizetype i = input.size(); i-- > 0;) {
      if (input[i] != QLatin1Char('|')) continue;
      input.remove(i, 1);
      // A bar removed in front of the cursor moves the cursor back with its text.
      if (i < pos) --pos;
    }
    const std::size_t other = Cp932Bytes(partner_->text());
    while (other + Cp932Bytes(input) > kFilterRowBytes && pos > 0) {
      // Both halves of a surrogate pair go together, so no lone half is left in the field.
      const int n = pos >= 2 && input[pos - 1].isLowSurrogate() ? 2 : 1;
      input.remove(pos - n, n);
      pos -= n;
    }
    // Still too long here means that the text behind the cursor alone does not fit; Invalid makes
    // the line edit refuse the change.
    return other + Cp932Bytes(input) <= kFilterRowBytes ? Acceptable : Invalid;
  }

 private:
  const QLineEdit* partner_;
};

}  // namespace

// Four full rows give 200 bytes and the closing pair adds 13, so the longest list has 213.
std::string BuildFilterList(const std::array<std::pair<std::string, std::string>, 4>& rows) {
  static constexpr std::size_t kCutAfterRow[4] = {50, 100, 150, 200};
  std::string list;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [title, patterns] = rows[i];
    // A title without patterns is dropped, and later rows move up: rows 1 and 3 filled come back
    // as rows 1 and 2. The field limit of 48 bytes plus the two bars makes 50, so a row typed in
    // the dialog keeps its closing bar.
    if (!patterns.empty()) list += CutCp932(title + "|" + patterns + "|", 50);
    list = CutCp932(list, kCutAfterRow[i]);
  }
  return CutCp932(list + "All Files|*.*", 250);
}

// Checks each title even when its row has no patterns. The list is written after all eight fields
// have passed, so a failure leaves the caller's list as it was.
bool BuildFilterList(const FilterRows& rows, QString& list, std::string& problem) {
  std::array<std::pair<std::string, std::string>, 4> bytes;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (auto [text, out] : {std::pair{&rows[i].Title, &bytes[i].first},
                             std::pair{&rows[i].Patterns, &bytes[i].second}}) {
      EncodeResult enc = Cp932FromQString(*text);
      if (!enc.ok) {
        problem = UnencodableList(enc) + " は使えない文字です。";
        return false;
      }
      *out = std::move(enc.bytes);
    }
  }
  list = QStringFromCp932(BuildFilterList(bytes));
  return true;
}

ExtensionSetDialog::ExtensionSetDialog(ProgramState& state, QWidget* parent)
    : QDialog(parent), state_(state) {
  setWindowTitle(QStringLiteral("拡張子の設定"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setStatusTip(QStringLiteral(
      "拡張子の設定。　＊．＊　は、ここで設定する必要ありません。　（自動追加）"));
  QFont font(FixedFontFamily());
  font.setPixelSize(12);
  setFont(font);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);
  for (int row = 0; row < 4; ++row) {
    auto* title = new QLineEdit(this);
    title->setObjectName(QStringLiteral("titleField%1").arg(row + 1));
    title->setFixedWidth(121);
    auto* patterns = new QLineEdit(this);
    patterns->setObjectName(QStringLiteral("patternsField%1").arg(row + 1));
    patterns->setFixedWidth(201);
    titles_[static_cast<std::size_t>(row)] = title;
    patterns_[static_cast<std::size_t>(row)] = patterns;
    const int r = row * 3;
    grid->addWidget(new QLabel(QStringLiteral("ﾀｲﾄﾙ"), this), r, 0);
    grid->addWidget(title, r, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("拡張子"), this), r + 1, 0);
    grid->addWidget(patterns, r + 1, 1, Qt::AlignLeft);
    if (row < 3) grid->setRowMinimumHeight(r + 2, 5);
  }
  for (std::size_t row = 0; row < titles_.size(); ++row) {
    titles_[row]->setValidator(new RowLengthValidator(patterns_[row], titles_[row]));
    patterns_[row]->setValidator(new RowLengthValidator(titles_[row], patterns_[row]));
  }
  // Moves over the background (and over controls without a hint of their own) show the
  // dialog's hint again once the pointer has left a field.
  setMouseTracking(true);
  // The other three rows have no hint of their own; over them mouseMoveEvent falls back to the
  // dialog's.
  titles_[0]->setStatusTip(QStringLiteral("拡張子を示す、任意の文字列を入力してください。"));
  patterns_[0]->setStatusTip(QStringLiteral(
      "拡張子名を、下のサンプルにならって入力してください。　最初と最後は、；　は不要です。"));

  auto* sample = new QLabel(QStringLiteral("拡張子ｻﾝﾌﾟﾙ　*.txt;*.log;*.ini"), this);
  QFont mincho(InstalledFamilyOr(QStringLiteral("IPAMincho"),
                                 InstalledFamilyOr(QStringLiteral("Noto Serif CJK JP"),
                                                   ProportionalFontFamily())));
  mincho.setPixelSize(13);
  sample->setFont(mincho);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  QPushButton* cancel =
      buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  ok->setAutoDefault(true);
  // With auto-default on, a focused Cancel would take over Enter; this way Enter stays with OK.
  cancel->setAutoDefault(false);
  buttons->setCenterButtons(true);
  connect(ok, &QPushButton::clicked, this, &ExtensionSetDialog::onOkClicked);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(17, 12, 17, 8);
  layout->addLayout(grid);
  layout->addSpacing(10);
  layout->addWidget(sample);
  layout->addSpacing(6);
  layout->addWidget(buttons);
  // The fields must exist before they are filled, and the size must be settled before the dialog
  // is centred by it.
  FillRows();
  adjustSize();
  CentreOnScreen(*this);
}

void ExtensionSetDialog::mouseMoveEvent(QMouseEvent* event) {
  QWidget* under = childAt(event->position().toPoint());
  if (!under || under->statusTip().isEmpty()) {
    QStatusTipEvent tip(statusTip());
    QCoreApplication::sendEvent(this, &tip);
  }
  QDialog::mouseMoveEvent(event);
}

// The object survives closing, so each showing reloads the stored list and drops edits left by a
// Cancel.
void ExtensionSetDialog::showEvent(QShowEvent* event) {
  FillRows();
  QDialog::showEvent(event);
}

// Rows the list does not reach get empty texts, which clears what they showed before.
void ExtensionSetDialog::FillRows() {
  const FilterRows rows = FilterRowsFromList(state_.FilterList);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    titles_[i]->setText(rows[i].Title);
    patterns_[i]->setText(rows[i].Patterns);
  }
}

// The state is updated before the signal, so a receiver that reads FilterList finds the new text.
// After a failed conversion neither happens and the dialog stays open.
void ExtensionSetDialog::onOkClicked() {
  FilterRows rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i] = {titles_[i]->text(), patterns_[i]->text()};
  }
  QString list;
  std::string problem;
  if (!BuildFilterList(rows, list, problem)) {
    if (state_.Messages) state_.Messages->Message(problem);
    return;
  }
  state_.FilterList = list;
  emit FilterListChanged(list);
  accept();
}

}  // namespace zk
