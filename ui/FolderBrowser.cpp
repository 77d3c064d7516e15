// The drive box, folder list and filter box shared by the folder-picking dialogs.
#include "ui/FolderBrowser.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <QStyle>
#include <algorithm>

#include "base/Messages.h"
#include "base/Services.h"
#include "files/FileSystem.h"
#include "files/Targets.h"
#include "ui/QtText.h"

namespace zk {

namespace {

// Matching is exact and byte by byte, so both texts must already be in the same letter case, as
// MatchesFilter passes them. A "?" takes one byte, so a UTF-8 letter of two bytes needs two of
// them.
bool MatchWildcard(std::string_view pattern, std::string_view name) {
  // Iterative match with one backtrack point: linear in practice, no recursion.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for an empty run; its place and the name position are kept so that a
      // later mismatch can come back here.
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the latest star swallows one more byte and the pattern restarts just behind
      // it. With "*.ini" and "a.b.ini", the first "." leads to "b" against "i"; the star then
      // grows to "a.b" and the rest matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so whatever is left of the pattern after its stars would need more bytes:
  // "a?" does not match "a".
  return p == pattern.size();
}

// The folder and its ancestors from "/" down: "/", "/a/", "/a/b/".
std::vector<std::string> Ancestors(const std::string& folder) {
  // The root is put in beforehand, so the loop starts at 1. The folder must be closed by "/",
  // since a piece without its slash would not enter the chain.
  std::vector<std::string> chain{"/"};
  for (size_t i = 1; i < folder.size(); ++i)
    if (folder[i] == '/') chain.push_back(folder.substr(0, i + 1));
  return chain;
}

// Kept apart from Qt::UserRole, which holds the row's path.
constexpr int kDepthRole = Qt::UserRole + 1;

// Indents a folder row by its depth below "/". The row's text is the folder's name alone, so
// that typing its first letters finds it.
class FolderRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Widened by the same indent that initStyleOption takes from the left; otherwise the names of
    // deep folders would lack room.
    size.rwidth() += Indent(option, index);
    return size;
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Painting takes its rectangle from here, so icon and text move right together.
    option->rect.adjust(Indent(*option, index), 0, 0, 0);
  }

 private:
  static int Indent(const QStyleOptionViewItem& option, const QModelIndex& index) {
    const int step = option.fontMetrics.horizontalAdvance(QStringLiteral("  "));
    return index.data(kDepthRole).toInt() * step;
  }
};

}  // namespace

bool MatchesFilter(std::string_view name, const std::vector<std::string>& patterns) {
  const std::string lowered = LowerAscii(name);
  for (const std::string& pattern : patterns) {
    // Taken literally, "*.*" would demand a dot and lose a name such as "Makefile".
    if (pattern == "*.*" || pattern == "*") return true;
    if (MatchWildcard(LowerAscii(pattern), lowered)) return true;
  }
  // An empty pattern list matches nothing; Patterns() therefore puts in "*" rather than return
  // one.
  return false;
}

std::vector<std::string> SplitFilterPatterns(const QString& patterns) {
  std::vector<std::string> out;
  for (const QString& piece : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    QString trimmed = piece.trimmed();
    if (!trimmed.isEmpty()) out.push_back(PathFromQString(trimmed));
  }
  return out;
}

std::vector<std::string> ListFilteredFiles(const std::string& folder,
                                           const std::vector<std::string>& patterns) {
  std::vector<std::string> names;
  const std::string prefix = AddTrailingBackslash(folder);
  for (const FolderEntry& entry : ReadFolder(folder)) {
    // The name is tested first, so that only matching entries cost a further look at the disk.
    if (entry.isFolder || !MatchesFilter(entry.name, patterns)) continue;
    if (!SourceFileExists(prefix + entry.name)) continue;
    names.push_back(entry.name);
  }
  SortPaths(names);
  return names;
}

FolderBrowser::FolderBrowser(MessageService* messages, QWidget* owner)
    : QObject(owner),
      messages_(messages),
      driveBox_(new QComboBox(owner)),
      folderList_(new QListWidget(owner)),
      filterBox_(new QComboBox(owner)) {
  driveBox_->setObjectName(QStringLiteral("driveBox"));
  folderList_->setObjectName(QStringLiteral("folderList"));
  filterBox_->setObjectName(QStringLiteral("filterBox"));
  folderList_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The view does not take ownership of a delegate, so the list is made its parent.
  folderList_->setItemDelegate(new FolderRowDelegate(folderList_));
  // activated comes only from the user's choice, whereas the filter box's currentIndexChanged also
  // fires when code fills the box; hence the filling_ test there.
  connect(driveBox_, &QComboBox::activated, this, &FolderBrowser::onDriveChosen);
  connect(folderList_, &QListWidget::itemActivated, this, &FolderBrowser::onFolderActivated);
  folderList_->installEventFilter(this);
  connect(filterBox_, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) emit filterChanged();
  });
}

// The path must be absolute. All checks precede the first change, and the signal comes last, so
// that its receivers find the new folder and refilled controls.
bool FolderBrowser::SetFolder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/' || !FolderExists(folder)) return false;
  folder_ = AddTrailingBackslash(folder);
  Refresh();
  emit folderChanged();
  return true;
}

void FolderBrowser::SetFilterList(const QString& filterList) {
  filling_ = true;
  filterBox_->clear();
  const QStringList pieces = filterList.split(QLatin1Char('|'));
  // Takes pairs only: "Text|*.txt|All" gives one entry, as "All" has no partner. An entry with an
  // empty title shows its patterns instead.
  for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
    if (pieces[i + 1].isEmpty()) continue;
    filterBox_->addItem(pieces[i].isEmpty() ? pieces[i + 1] : pieces[i], pieces[i + 1]);
  }
  filterBox_->setCurrentIndex(filterBox_->count() > 0 ? 0 : -1);
  filling_ = false;
  // Sent once after the filling, in place of a signal for each step, and also when the box ends up
  // empty.
  emit filterChanged();
}

std::vector<std::string> FolderBrowser::Patterns() const {
  if (filterBox_->currentIndex() < 0) return {"*"};
  std::vector<std::string> patterns = SplitFilterPatterns(filterBox_->currentData().toString());
  if (patterns.empty()) patterns.push_back("*");
  return patterns;
}

void FolderBrowser::Refresh() {
  FillDrives();
  FillFolders();
}

void FolderBrowser::FillDrives() {
  filling_ = true;
  driveBox_->clear();
  std::vector<std::string> roots;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    // A bind mount of a single file is a volume too, but no place to browse.
    const std::string root = PathFromQString(volume.rootPath());
    if (volume.isValid() && FolderExists(root)) roots.push_back(AddTrailingBackslash(root));
  }
  // With "/" always present the box is never empty, and index 0 is a valid fallback.
  if (std::find(roots.begin(), roots.end(), "/") == roots.end()) roots.push_back("/");
  SortPaths(roots);
  // unique drops only equal neighbours, so the sorting has to come first.
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  int current = 0;
  size_t longest = 0;
  for (size_t i = 0; i < roots.size(); ++i) {
    const std::string& root = roots[i];
    driveBox_->addItem(QStringFromPath(root), QByteArray::fromStdString(root));
    // The longest root that begins the folder wins: "/mnt/usb/x/" fits "/" and "/mnt/usb/", and
    // the second is chosen. The closing slash keeps "/mnt/usb2/" from fitting "/mnt/usb/".
    if (folder_.compare(0, root.size(), root) == 0 && root.size() > longest) {
      longest = root.size();
      current = static_cast<int>(i);
    }
  }
  driveBox_->setCurrentIndex(current);
  filling_ = false;
}

void FolderBrowser::FillFolders() {
  folderList_->clear();
  if (folder_.empty()) return;
  QStyle* style = QApplication::style();
  const QIcon open = style->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style->standardIcon(QStyle::SP_DirClosedIcon);
  const std::vector<std::string> chain = Ancestors(folder_);
  int depth = 0;
  // Reads depth by reference, so each row gets the value at the time of the call. The item enters
  // the list through its constructor.
  auto add = [&](const std::string& path, std::string_view label, const QIcon& icon) {
    auto* item = new QListWidgetItem(icon, QStringFromPath(label), folderList_);
    item->setData(Qt::UserRole, QByteArray::fromStdString(path));
    item->setData(kDepthRole, depth);
  };
  for (const std::string& path : chain) {
    // The closing slash is cut off before the name is taken, as nothing follows it.
    std::string_view label = path == "/" ? std::string_view("/")
                                         : FileNamePart(std::string_view(path).substr(0, path.size() - 1));
    add(path, label, open);
    ++depth;
  }
  // Must come before the subfolders are added: at this point the last row is the open folder
  // itself.
  folderList_->setCurrentRow(folderList_->count() - 1);
  std::vector<std::string> subfolders;
  for (const FolderEntry& entry : ReadFolder(folder_))
    if (entry.isFolder) subfolders.push_back(entry.name);
  SortPaths(subfolders);
  // depth now stands one below the open folder: for "/a/b/" the chain used 0 to 2, and the
  // subfolders get 3.
  for (const std::string& name : subfolders) add(folder_ + name + "/", name, closed);
}

bool FolderBrowser::eventFilter(QObject* watched, QEvent* event) {
  if (watched == folderList_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      onFolderActivated(folderList_->currentItem());
      // Keeps the key from the list as well, which could otherwise activate the same row a second
      // time.
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void FolderBrowser::onDriveChosen(int index) {
  if (filling_ || index < 0) return;
  // Copied out first, because a successful SetFolder clears and refills this box.
  const std::string root = driveBox_->itemData(index).toByteArray().toStdString();
  if (!IsDriveReady(root) || !SetFolder(root)) {
    if (messages_) messages_->Warning(kMsgDriveNotReady);
    // The box keeps the chosen entry; the folder list stays where it was.
  }
}

void FolderBrowser::onFolderActivated(QListWidgetItem* item) {
  if (!item) return;
  // The path is copied before SetFolder, whose refill of the list deletes the item.
  const QByteArray path = item->data(Qt::UserRole).toByteArray();
  SetFolder(path.toStdString());
}

}  // namespace zk
