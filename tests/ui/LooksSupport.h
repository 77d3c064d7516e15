// Helpers of the tests that grab windows and look at the pictures.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <set>

#include "ui/ProgramState.h"

namespace zk::test {

// Distinct colours in a region: a plain fill has one or two, drawn text many.
inline int ColourCount(const QImage& image, const QRect& region) {
  std::set<QRgb> colours;
  const QRect r = region.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) colours.insert(image.pixel(x, y));
  }
  return static_cast<int>(colours.size());
}

// The folder the grabs go to: $ZAKRISTA_SHOT_DIR, else `fallback`; made when missing.
inline QString ShotFolder(const QString& fallback) {
  const QString folder = qEnvironmentVariable("ZAKRISTA_SHOT_DIR", fallback);
  QDir().mkpath(folder);
  return folder;
}

// The windows' font as the program has it: the proportional face at 12 pixels.
inline void UseProgramFont() {
  QFont font(ProportionalFontFamily());
  font.setPixelSize(12);
  QApplication::setFont(font);
}

}  // namespace zk::test
