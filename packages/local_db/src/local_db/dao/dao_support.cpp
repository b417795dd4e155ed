#include "local_db/dao/dao_support.h"

#include <QUuid>

namespace local_db {

std::string newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

std::string machineObjectKey(std::int64_t machineId, std::int64_t objectKey) {
  return std::to_string(machineId) + ":" + std::to_string(objectKey);
}

std::string placeholders(std::size_t count) {
  std::string text = "(";
  for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ", ?";
  return text + ")";
}

std::map<std::string, std::int64_t> countPerMachineObject(Session& session, std::string_view table,
                                                          std::string_view counted) {
  std::map<std::string, std::int64_t> counts;
  const std::string sql = "SELECT machine_id, object_key, COUNT(" + std::string(counted) + ") AS counted FROM " +
                          std::string(table) + " GROUP BY machine_id, object_key";
  for (ResultRow row : session.select(sql)) {
    const SqlValue& value = row.at("counted");
    counts[machineObjectKey(readInteger(row.at("machine_id")), readInteger(row.at("object_key")))] =
        isNull(value) ? 0 : readInteger(value);
  }
  return counts;
}

std::int64_t readCount(Session& session, const std::string& sql, const std::vector<SqlValue>& args) {
  ResultSet result = session.select(sql, args);
  if (result.empty() || isNull(result[0].at(std::size_t{0}))) return 0;
  return readInteger(result[0].at(std::size_t{0}));
}

}  // namespace local_db
