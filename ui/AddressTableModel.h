// The address grid's model: a QAbstractTableModel over the AddressList the Data View page owns.
//
// The model never copies the list. Row r shows position r + 1; the header shows position 0
// (the Text column's header is the StatusCell). Every cell is converted when it is asked for,
// so a reset costs nothing per row however long the list is. Whoever changes the list tells
// the model with exactly one of the notifications below.
#pragma once

#include <QAbstractTableModel>

#include "addressdata/AddressList.h"

namespace zk {

class AddressTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Path, FileName, Line, Text, Mark, Range, ColumnCount };

  // The list must outlive the model.
  explicit AddressTableModel(AddressList& list, QObject* parent = nullptr);

  static int RowOf(int position) { return position - 1; }
  static int PositionOf(int row) { return row + 1; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Runs `change` between a model reset's begin and end: records added, removed or refilled.
  template <typename Change>
  void ResetAround(Change&& change) {
    beginResetModel();
    struct End {
      AddressTableModel* m;
      ~End() { m->endResetModel(); }
    } end{this};
    change();
  }
  // The same reset in two halves, for a change that another window announces before and after
  // it happens; always called as a pair.
  void BeginListChange() { beginResetModel(); }
  void EndListChange() { endResetModel(); }
  // The fields of positions first..last changed (clamped to the list).
  void PositionsChanged(int first, int last);
  // Every record changed in place (clear all marks): one signal over all rows.
  void AllChanged();
  // The header line changed (the StatusCell, the mark column's caption).
  void HeaderChanged();

 private:
  AddressList& list_;
};

}  // namespace zk
