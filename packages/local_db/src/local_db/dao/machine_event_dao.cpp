#include "local_db/dao/machine_event_dao.h"

#include <algorithm>
#include <stdexcept>

#include "local_db/dao/dao_support.h"

namespace local_db {
namespace {

using shared_kernel::DateTime;

// Every row, oldest occurrence first. Ordered here, by instant: the stored
// texts do not sort exactly (microseconds appear only when not zero).
std::vector<MachineEventOutboxData> rowsByOccurrence(Session& s) {
  auto rows = readReadableRows<MachineEventOutbox>(s, "SELECT * FROM machine_event_outbox");
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.occurredAt.isBefore(b.occurredAt); });
  return rows;
}

// The rows pending() gives: the oldest batch, leaving out the rows in
// `skipped` (those on their way in another batch). Only the ids and times
// are read to find the oldest rows, and only those rows whole: a drain that
// reads one batch after another does not decode the whole outbox for each.
std::vector<MachineEventOutboxData> firstBatch(Session& s, const std::set<std::string>& skipped = {}) {
  struct Occurrence {
    DateTime at;
    std::string id;
  };
  std::vector<Occurrence> order;
  // Rows whose time cannot be read: read whole too, so that they are
  // logged as unreadable and left out as before.
  std::vector<SqlValue> ids;
  // In the table's own order, as a read of the whole rows gives them:
  // rows of one time keep it.
  for (ResultRow row : s.select("SELECT id, occurred_at FROM machine_event_outbox ORDER BY rowid")) {
    try {
      std::string id = readSqlValue<std::string>(row.at("id"));
      if (skipped.contains(id)) continue;
      order.push_back({readSqlValue<DateTime>(row.at("occurred_at")), std::move(id)});
    } catch (const foundation::CodedError&) {
      ids.push_back(row.at("id"));
    }
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.at.isBefore(b.at); });
  if (order.size() > static_cast<std::size_t>(MachineEventDao::kBatchSize)) {
    order.resize(static_cast<std::size_t>(MachineEventDao::kBatchSize));
  }
  for (const auto& occurrence : order) ids.push_back(occurrence.id);
  if (ids.empty()) return {};
  auto rows = readReadableRows<MachineEventOutbox>(
      s, "SELECT * FROM machine_event_outbox WHERE id IN " + placeholders(ids.size()) + " ORDER BY rowid", ids);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.occurredAt.isBefore(b.occurredAt); });
  return rows;
}

void trim(Session& s) {
  if (readCount(s, "SELECT COUNT(id) FROM machine_event_outbox") <= MachineEventDao::kMaxRows) return;
  auto rows = rowsByOccurrence(s);
  if (rows.size() <= static_cast<std::size_t>(MachineEventDao::kMaxRows)) return;  // rows it cannot read stay
  const std::size_t surplus = rows.size() - static_cast<std::size_t>(MachineEventDao::kMaxRows);
  std::vector<SqlValue> ids;
  for (std::size_t i = 0; i < surplus; ++i) ids.push_back(rows[i].id);
  s.deleteWhere(MachineEventOutbox::tableSpec(), "id IN " + placeholders(ids.size()), ids);
}

}  // namespace

QCoro::Task<std::string> MachineEventDao::record(std::string type, std::string severity, std::string source,
                                                 std::string details, std::string mergeKey, std::string newId,
                                                 DateTime occurredAt, std::optional<std::int64_t> build) {
  WriteRow row = forInsert(MachineEventOutboxCompanion::insert({.id = newId,
                                                                .type = std::move(type),
                                                                .severity = std::move(severity),
                                                                .source = std::move(source),
                                                                .occurredAt = occurredAt,
                                                                .lastOccurredAt = occurredAt,
                                                                .value = std::nullopt,
                                                                .details = std::move(details),
                                                                .mergeKey = mergeKey,
                                                                .build = build}));
  auto task = _database.transaction([row = std::move(row), mergeKey, newId, occurredAt,
                                     onTheirWay = _onTheirWay](Session& s) {
    const DateTime windowStart = occurredAt.addSeconds(-kMergeWindowSeconds);
    std::optional<MachineEventOutboxData> target;
    for (auto& candidate :
         readReadableRows<MachineEventOutbox>(s, "SELECT * FROM machine_event_outbox WHERE merge_key = ?", sqlArgs(mergeKey))) {
      if (candidate.lastOccurredAt.isBefore(windowStart) || onTheirWay->holds(candidate.id)) continue;
      if (!target || candidate.lastOccurredAt.isAfter(target->lastOccurredAt)) target = std::move(candidate);
    }
    if (!target) {
      s.insert(row);
      trim(s);
      return newId;
    }
    MachineEventOutboxCompanion merge;
    merge.count = target->count + 1;
    merge.lastOccurredAt = occurredAt.isAfter(target->lastOccurredAt) ? occurredAt : target->lastOccurredAt;
    s.update(forUpdate(merge), "id = ?", sqlArgs(target->id));
    return target->id;
  });
  co_return co_await std::move(task);
}

QCoro::Task<std::vector<MachineEventOutboxData>> MachineEventDao::pending() {
  auto task = _database.transaction([](Session& s) { return firstBatch(s); });
  co_return co_await std::move(task);
}

QCoro::Task<std::vector<MachineEventOutboxData>> MachineEventDao::takeForSending(std::set<std::string> skipping) {
  auto task = _database.transaction([onTheirWay = _onTheirWay, skipping = std::move(skipping)](Session& s) {
    auto rows = firstBatch(s, skipping);
    const std::lock_guard lock(onTheirWay->mutex);
    for (const auto& row : rows) onTheirWay->ids.insert(row.id);
    return rows;
  });
  co_return co_await std::move(task);
}

void MachineEventDao::putBack(const std::vector<std::string>& ids) {
  const std::lock_guard lock(_onTheirWay->mutex);
  for (const auto& id : ids) _onTheirWay->ids.erase(id);
}

namespace {

// Deletes the sent row; occurrences merged into it meanwhile stay as a new
// row under `freshId`.
void settleSent(Session& s, const MachineEventOutboxData& sent, const std::string& freshId) {
  auto current = readRow<MachineEventOutbox>(s, "SELECT * FROM machine_event_outbox WHERE id = ?", sqlArgs(sent.id));
  if (!current) return;
  s.deleteWhere(MachineEventOutbox::tableSpec(), "id = ?", sqlArgs(sent.id));
  if (current->count > sent.count) {
    // Occurrences merged in while the row was on its way stay, counted
    // from the latest one that was sent.
    s.insert(forInsert(current->copyWith(freshId, sent.lastOccurredAt, current->count - sent.count, 0)));
  }
}

}  // namespace

QCoro::Task<> MachineEventDao::markSent(MachineEventOutboxData sent, std::string freshId) {
  const std::string id = sent.id;
  auto task = _database.transaction(
      [sent = std::move(sent), freshId = std::move(freshId)](Session& s) { settleSent(s, sent, freshId); });
  co_await std::move(task);
  putBack({id});
}

QCoro::Task<> MachineEventDao::markSent(std::vector<MachineEventOutboxData> sent, std::vector<std::string> freshIds) {
  if (sent.size() != freshIds.size()) throw std::invalid_argument("markSent: one fresh id for each sent row");
  if (sent.empty()) co_return;
  std::vector<std::string> ids;
  for (const auto& row : sent) ids.push_back(row.id);
  auto task = _database.transaction([sent = std::move(sent), freshIds = std::move(freshIds)](Session& s) {
    for (std::size_t i = 0; i < sent.size(); ++i) settleSent(s, sent[i], freshIds[i]);
  });
  co_await std::move(task);
  putBack(ids);
}

QCoro::Task<std::optional<MachineEventOutboxData>> MachineEventDao::markRefused(std::string id) {
  auto task = _database.transaction([id](Session& s) -> std::optional<MachineEventOutboxData> {
    auto row = readRow<MachineEventOutbox>(s, "SELECT * FROM machine_event_outbox WHERE id = ?", sqlArgs(id));
    if (!row) return std::nullopt;
    if (row->refusals + 1 >= kMaxRefusals) {
      s.deleteWhere(MachineEventOutbox::tableSpec(), "id = ?", sqlArgs(id));
      return row;
    }
    MachineEventOutboxCompanion refused;
    refused.refusals = row->refusals + 1;
    s.update(forUpdate(refused), "id = ?", sqlArgs(id));
    return std::nullopt;
  });
  co_return co_await std::move(task);
}

}  // namespace local_db
