// Files and folders dragged in from a file manager, as file-system bytes.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QUrl>
#include <string>
#include <vector>

namespace zk {

// The local paths a drag carries, in order. Each is percent-decoded from the URL itself, so
// a name that is no UTF-8 keeps its bytes; a closing "/" of a folder's URL is dropped.
inline std::vector<std::string> DroppedLocalPaths(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    std::string path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace zk
