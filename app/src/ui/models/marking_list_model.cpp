/*
 * Presents a shared list of markings without copying it, and builds the text for a row on each
 * request. Replacing the list resets the model every time, with no comparison.
 */
#include "ui/models/marking_list_model.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include "i18n/texts.h"

namespace ui::models {

QString formatMarkingTime(const shared_kernel::DateTime& time) {
  // Microseconds become whole milliseconds here, and the pattern then drops the seconds: 07:08:59
  // shows as 07:08.
  const QDateTime instant = QDateTime::fromMSecsSinceEpoch(time.microsecondsSinceEpoch() / 1000,
                                                           time.isUtc() ? QTimeZone::utc() : QTimeZone::systemTimeZone());
  return instant.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void MarkingListModel::setMarkings(shared_kernel::SharedMarkings markings) {
  beginResetModel();
  // rowCount and data dereference this pointer unchecked, so it must point to a list, an empty one
  // when there are no markings.
  _markings = std::move(markings);
  endResetModel();
}

int MarkingListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(_markings->size());
}

QVariant MarkingListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& marking = (*_markings)[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) return QString::fromStdString(marking.markingRow2);
  if (role == Qt::AccessibleTextRole) {
    // What the card shows, in its order.
    QStringList parts{QString::fromStdString(marking.markingRow2)};
    // An unfinished marking reads as tag, pending word, time; a finished one as tag, time.
    if (!marking.markingCompletedAt) parts << i18n::t("marking.pending");
    parts << formatMarkingTime(marking.markingInitiatedAt);
    return parts.join(QStringLiteral(" | "));
  }
  return {};
}

}  // namespace ui::models
