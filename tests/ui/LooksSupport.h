// Helpers of the tests that grab windows and look at the pictures.
#pragma once

#include <QImage>
#include <QRect>
#include <set>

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

}  // namespace zk::test
