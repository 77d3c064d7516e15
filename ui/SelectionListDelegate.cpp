/*
 * Draws one row of a path list in one of two layouts, picked anew at each paint by calling a
 * function that the owner supplies. The style first paints background, selection and focus from an
 * option whose text has been emptied; the path is then drawn on top, whole or cut into folder and
 * file name. The name starts at the header's second section, read during painting, so a moved edge
 * takes effect at the next repaint.
 */
#include "ui/SelectionListDelegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <string>

#include "files/FileSystem.h"
#include "ui/QtText.h"

namespace zk {

// The cut is counted in file-system bytes: "/a/b.txt" has 8, the name 5, so the folder keeps the
// first 3, "/a/".
std::pair<QString, QString> SplitForColumns(const QString& path) {
  const std::string bytes = PathFromQString(path);
  const std::string_view name = FileNamePart(bytes);
  const std::string folder = bytes.substr(0, bytes.size() - name.size());
  return {QStringFromPath(folder), QStringFromPath(name)};
}

SelectionListDelegate::SelectionListDelegate(QHeaderView* header,
                                             std::function<bool()> folderMode, QObject* parent)
    : QStyledItemDelegate(parent), header_(header), folderMode_(std::move(folderMode)) {}

QSize SelectionListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex&) const {
  return {option.rect.width(), option.fontMetrics.height() + 4};
}

void SelectionListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QString entry = opt.text;
  // The style draws the row's background, selection and focus; the texts are ours.
  opt.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  painter->save();
  const bool selected = option.state & QStyle::State_Selected;
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  const QRect row = option.rect;
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  if (!header_ || (folderMode_ && folderMode_())) {
    painter->setClipRect(row);
    painter->drawText(row, flags, QLatin1Char(' ') + entry);
  } else {
    // The header's section edges in the list's coordinates (both start at the same left).
    const int edge = row.left() + header_->sectionViewportPosition(1);
    const auto [folder, name] = SplitForColumns(entry);
    // With the row at 0 and the edge at 200, the folder gets 192 pixels, the line stands at 197
    // and the name starts at 200. The max keeps a very narrow section from giving a negative
    // width, and the clip stops a long folder from running into the name.
    QRect left(row.left(), row.top(), std::max(0, edge - 8 - row.left()), row.height());
    painter->setClipRect(left);
    painter->drawText(left, flags, QLatin1Char(' ') + folder);
    painter->setClipRect(row);
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(edge - 3, row.top(), edge - 3, row.bottom());
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    QRect right(edge, row.top(), std::max(0, row.right() - edge + 1), row.height());
    painter->drawText(right, flags, QLatin1Char(' ') + name);
  }
  painter->restore();
}

}  // namespace zk
