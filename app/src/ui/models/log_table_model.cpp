/*
 * Serves a copy of the log entries as table cells, formatting them only when a view asks.
 * setEntries compares the new list with the copy to tell growth from other changes. The column
 * titles are held apart from the entries, so a language switch refreshes the header alone.
 */
#include "ui/models/log_table_model.h"

#include <algorithm>

#include "i18n/texts.h"

namespace ui::models {

QString formatLogTime(const shared_kernel::DateTime& time) {
  return QString::fromStdString(time.toLocal().toString());
}

// Fills the titles at once, so the header has text before any language switch.
LogTableModel::LogTableModel(QObject* parent) : QAbstractTableModel(parent) { relabel(); }

void LogTableModel::setEntries(const std::vector<app_state::LogEntry>& entries) {
  // The size test must come first: std::equal reads as many new entries as there are old ones. An
  // empty table passes as a prefix of any list, so its first entries arrive as inserted rows. A
  // list that lost its oldest entries normally fails the comparison and resets.
  if (entries.size() >= _entries.size() && std::equal(_entries.begin(), _entries.end(), entries.begin())) {
    if (entries.size() == _entries.size()) return;
    // The range is inclusive: growing from 3 entries to 5 announces rows 3 to 4.
    beginInsertRows({}, static_cast<int>(_entries.size()), static_cast<int>(entries.size()) - 1);
    _entries.insert(_entries.end(), entries.begin() + static_cast<std::ptrdiff_t>(_entries.size()), entries.end());
    endInsertRows();
    return;
  }
  beginResetModel();
  _entries = entries;
  endResetModel();
}

void LogTableModel::relabel() {
  _titles[timeColumn] = i18n::t("log.time");
  _titles[tagColumn] = i18n::t("log.tag");
  _titles[messageColumn] = i18n::t("log.message");
  emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
}

int LogTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(_entries.size());
}

int LogTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant LogTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount()) return {};
  const auto& entry = _entries[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case timeColumn:
      return formatLogTime(entry.time);
    case tagColumn:
      return QString::fromStdString(entry.tag);
    case messageColumn:
      return QString::fromStdString(entry.message);
    default:
      return {};
  }
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount_) {
    return _titles[section];
  }
  // The vertical header and the other roles keep Qt's defaults.
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags LogTableModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

}  // namespace ui::models
