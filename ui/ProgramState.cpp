// Shared program state: the platform fonts and the scratch font at the Qt edge.
#include "ui/ProgramState.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPalette>
#include <QScreen>
#include <QStringList>

#include "codec/Codec.h"

namespace zk {
namespace {

QString FirstInstalled(const QStringList& candidates, QFontDatabase::SystemFont fallback) {
  for (const QString& c : candidates) {
    if (QString family = InstalledFamily(c); !family.isEmpty()) return family;
  }
  return QFontDatabase::systemFont(fallback).family();
}

}  // namespace

QString ProportionalFontFamily() {
  static const QString family = FirstInstalled(
      {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
       QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic"),
       QStringLiteral("IPAGothic")},
      QFontDatabase::GeneralFont);
  return family;
}

QString FixedFontFamily() {
  static const QString family = FirstInstalled(
      {QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("IPAGothic"),
       QStringLiteral("VL Gothic"), QStringLiteral("TakaoGothic")},
      QFontDatabase::FixedFont);
  return family;
}

QString InstalledFamily(const QString& name) {
  // Generic names stand for whatever face the system picks, often one without Japanese
  // glyphs; such a stored name takes the Japanese default instead.
  static const QStringList generic = {QStringLiteral("Sans Serif"), QStringLiteral("Sans"),
                                      QStringLiteral("sans-serif"), QStringLiteral("Serif"),
                                      QStringLiteral("serif"), QStringLiteral("Monospace"),
                                      QStringLiteral("monospace")};
  // hasFamily knows every name of a face; the face itself then tells its listed name.
  if (name.trimmed().isEmpty() || generic.contains(name, Qt::CaseInsensitive) ||
      !QFontDatabase::hasFamily(name)) {
    return {};
  }
  QFont font(name);
  font.setStyleStrategy(QFont::NoFontMerging);
  return QFontInfo(font).family();
}

QString InstalledFamilyOr(const QString& family, const QString& fallback) {
  const QString installed = InstalledFamily(family);
  return installed.isEmpty() ? fallback : installed;
}

void CentreOnScreen(QWidget& window) {
  QWidget* parent = window.parentWidget();
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

QFont QFontFromDescription(const FontDescription& font) {
  std::u16string name = Cp932ToUtf16(font.name);
  QString family = QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
  // The Windows fixed-pitch default maps to the platform's fixed-pitch face.
  const QString fixedDefault = QStringLiteral("ＭＳ ゴシック");
  QFont q(InstalledFamilyOr(family, family == fixedDefault ? FixedFontFamily()
                                                           : ProportionalFontFamily()));
  q.setPointSize(font.size > 0 ? font.size : 9);
  q.setBold(font.bold);
  q.setItalic(font.italic);
  q.setUnderline(font.underline);
  q.setStrikeOut(font.strikeOut);
  return q;
}

void SetDescriptionFromQFont(const QFont& qfont, FontDescription& font) {
  QString family = qfont.family();
  std::u16string u16(reinterpret_cast<const char16_t*>(family.utf16()),
                     static_cast<std::size_t>(family.size()));
  EncodeResult enc = Utf16ToCp932(u16);
  // A face name CP932 cannot hold keeps the name stored before.
  if (enc.ok) font.name = enc.bytes;
  if (qfont.pointSize() > 0) font.size = qfont.pointSize();
  font.bold = qfont.bold();
  font.italic = qfont.italic();
  font.underline = qfont.underline();
  font.strikeOut = qfont.strikeOut();
}

QColor QColorFromValue(std::int32_t value) {
  if (value < 0) return QApplication::palette().color(QPalette::WindowText);
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

std::int32_t ValueFromQColor(const QColor& color) {
  return static_cast<std::int32_t>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

}  // namespace zk
