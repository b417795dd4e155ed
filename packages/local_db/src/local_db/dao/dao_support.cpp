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

std::int64_t readCount(Session& session, const std::string& sql, const std::vector<SqlValue>& args) {
  ResultSet result = session.select(sql, args);
  if (result.empty() || isNull(result[0].at(std::size_t{0}))) return 0;
  return readInteger(result[0].at(std::size_t{0}));
}

}  // namespace local_db
