#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "remote_db/dao/remote_dao.h"
#include "remote_db/rest_query.h"

namespace remote_db {

// A log match criterion as the backend stores it (the upsert's answer).
struct LogMatchCriteriaRow {
  std::string id;
  std::int64_t organizationId = 0;
  std::string name;
  std::string description;
  std::int64_t topDiameterTolerance = 0;
  std::int64_t midDiameterTolerance = 0;
  std::int64_t buttDiameterTolerance = 0;
  std::int64_t lengthTolerance = 0;
  std::optional<std::int64_t> radiusMeters;

  friend bool operator==(const LogMatchCriteriaRow&, const LogMatchCriteriaRow&) = default;

  // Fails with a ResponseFormatError for a missing or mistyped member.
  static LogMatchCriteriaRow fromJson(const Json& json);
};

// Backend side of: printer markings, control measurements and log match criteria.
class RemoteControlMeasurementDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;

  // The procedure "create_printer_marking" with the named parameters given;
  // its answer must be a text (anything else, null included, fails).
  QCoro::Task<std::string> createPrinterMarking(Json params);
  // The procedure "create_control_measurement"; the same answer rule.
  QCoro::Task<std::string> createControlMeasurement(Json params);
  // Inserts the criterion, or updates the one with the same id, and answers
  // the stored row.
  QCoro::Task<LogMatchCriteriaRow> upsertLogMatchCriteria(Json row);
};

}  // namespace remote_db
