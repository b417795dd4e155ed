/*
 * Keeps a copy of the finder's logs and answers a view's questions about them cell by cell.
 * `setState` looks up the piles, works out their texts and then either patches changed pile cells
 * or swaps the rows; `data` later reads those stored texts without calling the lookup. `_logs` and
 * `_pileTexts` are parallel, so a row number must be valid in both whenever a view may ask. Titles
 * and hints are stored by `relabel`, while the recognition texts are made on each request.
 */
#include "ui/workspace/unique_logs/unique_log_list_model.h"

#include <algorithm>
#include <cmath>

#include "i18n/texts.h"
#include "services/forwarding/unique_log_calculator.h"
#include "shared_kernel/geo_distance.h"
#include "ui/workspace/unique_logs/standout_label.h"

namespace ui::workspace {

namespace {

// Stands for a missing diameter as well as for a pile distance that cannot be given.
const QString kNone = QStringLiteral("\u2014");

QString diameterText(const std::optional<std::int64_t>& diameter) {
  return diameter ? QString::number(*diameter) : kNone;
}

}  // namespace

UniqueLogListModel::UniqueLogListModel(UniqueLogPileLookup pileOf, QObject* parent)
    : QAbstractTableModel(parent), _pileOf(std::move(pileOf)) {
  // Fills the titles at once, so a view attached before the first state already has headers.
  relabel();
}

// Brings the rows to the state with the narrowest signals that fit: single pile cells for the same
// logs, otherwise row removal or insertion at the end and a change of the rows kept. With 5 rows
// shown and 3 new logs, rows 3 and 4 are removed and 0 to 2 announced as changed; from 3 to 5,
// rows 3 and 4 are inserted.
bool UniqueLogListModel::setState(const services::UniqueLogsState& state) {
  std::vector<QString> texts;
  texts.reserve(state.uniqueLogs.size());
  for (const auto& log : state.uniqueLogs) {
    // Without a lookup function every pile counts as unknown and shows the dash.
    texts.push_back(pileText(_pileOf ? _pileOf(log) : std::nullopt, state.currentLocation));
  }
  // The same rows as shown (the machine moved; the distance from the
  // evaluation's centre is not shown): only the metres to the piles may
  // differ.
  const bool sameRows = std::equal(state.uniqueLogs.begin(), state.uniqueLogs.end(), _logs.begin(), _logs.end(),
                                   [](services::UniqueLog a, const services::UniqueLog& b) {
                                     // `a` is a copy, so levelling its distance leaves the state
                                     // untouched while all other fields still take part in the
                                     // comparison.
                                     a.distance = b.distance;
                                     return a == b;
                                   });
  if (sameRows) {
    // Stored even though the rows match, because the distances ignored above may differ and
    // `logs()` and `logAt` hand them out.
    _logs = state.uniqueLogs;
    for (std::size_t row = 0; row < texts.size(); ++row) {
      if (texts[row] == _pileTexts[row]) continue;
      _pileTexts[row] = std::move(texts[row]);
      const QModelIndex at = index(static_cast<int>(row), pileColumn);
      emit dataChanged(at, at);
    }
    return false;
  }
  // Other logs: the rows stay and show them (a reset would lay the whole
  // view out again at every fix); only rows beyond either count come or go.
  const int before = rowCount();
  const int after = static_cast<int>(state.uniqueLogs.size());
  // Surplus rows go while the old contents are still in place; both vectors shrink between the
  // begin and end calls, as Qt requires of a change in row count.
  if (after < before) {
    beginRemoveRows({}, after, before - 1);
    _logs.resize(static_cast<std::size_t>(after));
    _pileTexts.resize(static_cast<std::size_t>(after));
    endRemoveRows();
  }
  if (after > before) beginInsertRows({}, before, after - 1);
  _logs = state.uniqueLogs;
  _pileTexts = std::move(texts);
  if (after > before) endInsertRows();
  // Rows present before and after now hold other logs. With none kept, the last row would be -1,
  // hence the check.
  const int kept = std::min(before, after);
  if (kept > 0) emit dataChanged(index(0, 0), index(kept - 1, columnCount_ - 1));
  return true;
}

void UniqueLogListModel::relabel() {
  _titles[idColumn] = i18n::t("log.id");
  _titles[logColumn] = i18n::t("log.log");
  _titles[lengthColumn] = i18n::t("log.length");
  _titles[buttColumn] = i18n::t("log.butt");
  _titles[midColumn] = i18n::t("log.mid");
  _titles[topColumn] = i18n::t("log.top");
  _titles[recognisedByColumn] = i18n::t("uniqueLog.recognisedBy");
  _titles[pileColumn] = i18n::t("uniqueLog.pile");
  _recognisedByHint = i18n::t("uniqueLog.recognisedByHint");
  _pileHint = i18n::t("uniqueLog.pileHint");
  emit headerDataChanged(Qt::Horizontal, 0, columnCount_ - 1);
  // Recognition texts are not stored here, so views must be told to fetch them again; the other
  // cells hold numbers, dashes or metres and need no signal.
  if (!_logs.empty()) emit dataChanged(index(0, recognisedByColumn), index(rowCount() - 1, recognisedByColumn));
}

std::optional<services::UniqueLogsSortDimension> UniqueLogListModel::dimensionOf(int column) {
  using D = services::UniqueLogsSortDimension;
  switch (column) {
    case logColumn: return D::logKey;
    case lengthColumn: return D::length;
    case buttColumn: return D::buttDiameter;
    case midColumn: return D::midDiameter;
    case topColumn: return D::topDiameter;
    case recognisedByColumn: return D::eyeMargin;
    default: return std::nullopt;
  }
}

// Searches through `dimensionOf`, which keeps the mapping in one place; columns without a
// dimension never compare equal.
std::optional<int> UniqueLogListModel::columnOf(services::UniqueLogsSortDimension dimension) {
  for (int column = 0; column < columnCount_; ++column) {
    if (dimensionOf(column) == dimension) return column;
  }
  return std::nullopt;
}

QString UniqueLogListModel::pileText(const std::optional<shared_kernel::LatLng>& pile,
                                     const std::optional<shared_kernel::LatLng>& location) {
  if (!pile || !location) return kNone;
  const double metres = shared_kernel::flatDistance(*location, *pile);
  // Converting NaN or infinity to an integer is undefined, so such distances become the dash
  // before the rounding. 12.5 gives "13 m", 0.4 gives "0 m".
  if (!std::isfinite(metres)) return kNone;
  return QStringLiteral("%1 m").arg(static_cast<qint64>(std::round(metres)));
}

// The pointer leads into `_logs`; do not keep it beyond the next `setState`.
const services::UniqueLog* UniqueLogListModel::logAt(int row) const {
  return row >= 0 && row < rowCount() ? &_logs[static_cast<std::size_t>(row)] : nullptr;
}

// A table has no child rows, so any valid parent gets 0.
int UniqueLogListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(_logs.size());
}

int UniqueLogListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant UniqueLogListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& unique = _logs[static_cast<std::size_t>(index.row())];
  if (role == Qt::TextAlignmentRole) {
    const bool numeric = index.column() != recognisedByColumn;
    return QVariant::fromValue(Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft));
  }
  if (role == Qt::ToolTipRole) {
    return index.column() == recognisedByColumn ? QVariant(StandoutLabel::toolTipOf(unique)) : QVariant();
  }
  if (role != Qt::DisplayRole) return {};
  const auto& log = unique.log;
  switch (index.column()) {
    // Only the first `kRanked` rows carry a number: row 3 shows "4", row 4 stays blank.
    case idColumn: return index.row() < kRanked ? QString::number(index.row() + 1) : QString();
    case logColumn: return QString::number(log.id.logKey);
    case lengthColumn: return QString::number(log.length);
    case buttColumn: return diameterText(log.buttDiameter);
    case midColumn: return diameterText(log.midDiameter);
    case topColumn: return diameterText(log.topDiameter);
    case recognisedByColumn: return StandoutLabel::textOf(unique);
    case pileColumn: return _pileTexts[static_cast<std::size_t>(index.row())];
    default: return {};
  }
}

QVariant UniqueLogListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // The bounds check also guards the `_titles` array, which has exactly `columnCount_` entries.
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount_) return {};
  if (role == Qt::DisplayRole) return _titles[section];
  if (role == Qt::ToolTipRole) {
    if (section == recognisedByColumn) return _recognisedByHint;
    if (section == pileColumn) return _pileHint;
    return _titles[section];  // in full where the column cuts it
  }
  if (role == Qt::TextAlignmentRole) {
    // Matches the alignment in `data`, so that each title sits over its cells.
    return QVariant::fromValue(Qt::AlignVCenter | (section == recognisedByColumn ? Qt::AlignLeft : Qt::AlignRight));
  }
  return {};
}

Qt::ItemFlags UniqueLogListModel::flags(const QModelIndex& index) const {
  // Enabled but not selectable or editable, so a tap on a row leaves no selection.
  return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

}  // namespace ui::workspace
