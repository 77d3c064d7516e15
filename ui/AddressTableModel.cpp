// The address grid's model over the page's AddressList.
#include "ui/AddressTableModel.h"

#include <algorithm>

#include "ui/QtText.h"

namespace zk {
namespace {

// Paths are file-system bytes (UTF-8). A list written on Windows holds its paths and names
// in CP932, which is no UTF-8; they are shown as CP932, so that they read right (both ways
// of decoding are lossless, and ASCII reads the same in both).
QString StoredPathText(const std::string& bytes) {
  const bool utf8 = LooksLikeUtf8(bytes) ||
                    std::all_of(bytes.begin(), bytes.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return utf8 ? QStringFromPath(bytes) : QStringFromCp932(bytes);
}

// A cell shows no more than a screen's width of text, but a line of a file without line ends
// can be hundreds of megabytes: decoding and laying it out at every paint froze the window.
// The cell shows the text's beginning, cut on a character boundary, and a "…".
constexpr std::size_t kShownTextBytes = 4096;

QString ShownText(const std::string& cp932) {
  if (cp932.size() <= kShownTextBytes) return QStringFromCp932(cp932);
  const std::size_t end = Cp932CharacterPrefix(cp932, kShownTextBytes);
  return QStringFromCp932(std::string_view(cp932).substr(0, end)) + QChar(0x2026);
}

QString FieldText(const AddressRecord& record, int column) {
  switch (column) {
    // Paths are file-system bytes, every other field CP932.
    case AddressTableModel::Path: return StoredPathText(record.Path);
    case AddressTableModel::FileName: return StoredPathText(record.FileName);
    case AddressTableModel::Line: return QStringFromCp932(record.Line);
    case AddressTableModel::Text: return ShownText(record.Text);
    case AddressTableModel::Mark: return QStringFromCp932(record.Mark);
    case AddressTableModel::Range: return QStringFromCp932(record.Range);
    default: return {};
  }
}

}  // namespace

AddressTableModel::AddressTableModel(AddressList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

int AddressTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : list_.Count();
}

int AddressTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant AddressTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= list_.Count()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  return FieldText(list_.At(PositionOf(index.row())), index.column());
}

QVariant AddressTableModel::headerData(int section, Qt::Orientation orientation,
                                       int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  return FieldText(list_.Header(), section);
}

void AddressTableModel::PositionsChanged(int first, int last) {
  first = std::max(first, 1);
  last = std::min(last, list_.Count());
  if (first > last) return;
  emit dataChanged(index(RowOf(first), 0), index(RowOf(last), ColumnCount - 1));
}

void AddressTableModel::AllChanged() { PositionsChanged(1, list_.Count()); }

void AddressTableModel::HeaderChanged() {
  emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

}  // namespace zk
