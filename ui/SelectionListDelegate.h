// The drawing of the Extract Start page's selection list: one line per entry, in two
// columns under a header in file mode (folder part, file name), whole in folder mode.
#pragma once

#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>
#include <utility>

class QHeaderView;

namespace zk {

// A path split for the two columns: the folder part (up to and with its last separator) and
// the file-name part (FileNamePart).
std::pair<QString, QString> SplitForColumns(const QString& path);

class SelectionListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // `header` gives the column edges; `folderMode` tells how to draw (true: the entry whole).
  SelectionListDelegate(QHeaderView* header, std::function<bool()> folderMode,
                        QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QPointer<QHeaderView> header_;
  std::function<bool()> folderMode_;
};

}  // namespace zk
