// The program's message boxes (QMessageBox / QInputDialog with the caption "Zakrista").
#include "ui/MessageBoxes.h"

#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "codec/Codec.h"

namespace zk {
namespace {

QString FromU16(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// One box; returns the button chosen. Button texts are those of a Japanese desktop.
QMessageBox::StandardButton RunBox(QWidget* parent, QMessageBox::Icon icon,
                                   const std::string& text,
                                   QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton escape) {
  QMessageBox box(icon, kAppTitle, MessageText(text), buttons, parent);
  if (auto* b = box.button(QMessageBox::Yes)) b->setText(QStringLiteral("はい(&Y)"));
  if (auto* b = box.button(QMessageBox::No)) b->setText(QStringLiteral("いいえ(&N)"));
  if (auto* b = box.button(QMessageBox::Cancel)) b->setText(QStringLiteral("キャンセル"));
  if (buttons & QMessageBox::Yes) box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(escape);
  // A short message makes a box so narrow that the window manager cuts the caption
  // ("Z…ta"): keep room for the caption and the frame's buttons.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int room = box.fontMetrics().horizontalAdvance(kAppTitle) + 160;
    grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.exec();
  auto* clicked = box.clickedButton();
  if (!clicked) return escape;
  return box.standardButton(clicked);
}

}  // namespace

QString MessageText(const std::string& utf8) {
  // Paths inside messages are file-system bytes; decode them losslessly like paths.
  return FromU16(PathToUtf16(utf8));
}

void QtMessageService::Message(const std::string& text) {
  RunBox(parent_, QMessageBox::NoIcon, text, QMessageBox::Ok, QMessageBox::Ok);
}

Answer QtMessageService::AskYesNo(const std::string& text) {
  auto b = RunBox(parent_, QMessageBox::NoIcon, text, QMessageBox::Yes | QMessageBox::No,
                  QMessageBox::No);
  return b == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

Answer QtMessageService::AskYesNoCancel(const std::string& text) {
  auto b = RunBox(parent_, QMessageBox::NoIcon, text,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
  if (b == QMessageBox::Yes) return Answer::Yes;
  if (b == QMessageBox::No) return Answer::No;
  return Answer::Cancel;
}

void QtMessageService::Warning(const std::string& text) {
  RunBox(parent_, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}

InputResult InputResultFromText(const QString& typed) {
  InputResult r;
  std::u16string u16(reinterpret_cast<const char16_t*>(typed.utf16()),
                     static_cast<std::size_t>(typed.size()));
  EncodeResult enc = Utf16ToCp932(u16);
  if (!enc.ok) {
    r.status = InputResult::Status::NotRepresentable;
    // Every offending character once; the message quotes the text as 「…」, so this gives 「a」「b」.
    const std::size_t shown = std::min(enc.unencodable.size(), kListedUnencodable);
    for (std::size_t i = 0; i < shown; ++i) {
      if (i > 0) r.offendingUtf8 += "」「";
      r.offendingUtf8 += QString::fromUcs4(&enc.unencodable[i].c, 1).toStdString();
    }
    if (enc.unencodable.size() > shown)
      r.offendingUtf8 += "」「… ほか " + std::to_string(enc.unencodable.size() - shown) + " 文字";
    return r;
  }
  r.status = InputResult::Status::Ok;
  r.textCp932 = std::move(enc.bytes);
  return r;
}

InputResult QtMessageService::InputBox(const std::string& caption, const std::string& prompt,
                                       const std::string& defaultCp932) {
  QInputDialog box(parent_);
  box.setWindowTitle(MessageText(caption));
  box.setLabelText(MessageText(prompt));
  box.setInputMode(QInputDialog::TextInput);
  const QString shown = FromU16(Cp932ToUtf16(defaultCp932));
  // A line edit keeps 32767 characters by default and drops the rest without a word: OK on
  // a record's long text would store it cut.
  if (auto* edit = box.findChild<QLineEdit*>())
    edit->setMaxLength(std::max(edit->maxLength(), static_cast<int>(shown.size())));
  box.setTextValue(shown);
  // Wide enough to read a record's text whole, not just its first words.
  box.resize(std::max(box.sizeHint().width(), 480), box.sizeHint().height());
  if (box.exec() != QDialog::Accepted) return InputResult{};
  return InputResultFromText(box.textValue());
}

void ReportError(MessageService& messages, const std::exception& error) {
  messages.Message(error.what());
}

}  // namespace zk
