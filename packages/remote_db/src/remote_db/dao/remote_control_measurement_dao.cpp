/*
 * Calls the two creating procedures, whose answer must be a text, and stores log match criteria.
 * Both procedures share callForText for the call and the check; the upsert reads the stored row
 * back through LogMatchCriteriaRow::fromJson.
 */
#include "remote_db/dao/remote_control_measurement_dao.h"

#include "remote_db/backend_client.h"
#include "remote_db/json_fields.h"

namespace remote_db {
namespace {

// `function` is taken by value and copied into the call, since the error message needs it after
// the await. The client is just a reference and must outlive the task.
QCoro::Task<std::string> callForText(BackendClient& client, std::string function, Json params) {
  auto calling = client.rpc(function, std::move(params)).execute();
  Json answer = co_await std::move(calling);
  if (!answer.is_string()) {
    throw ResponseFormatError("the answer of " + function + " is not a text but " + std::string(answer.type_name()));
  }
  co_return answer.get<std::string>();
}

}  // namespace

LogMatchCriteriaRow LogMatchCriteriaRow::fromJson(const Json& json) {
  constexpr std::string_view what = "log_match_criteria row";
  objectRow(json, what);
  LogMatchCriteriaRow row;
  row.id = textField(json, "id", what);
  row.organizationId = integerField(json, "organization_id", what);
  row.name = textField(json, "name", what);
  row.description = textField(json, "description", what);
  row.topDiameterTolerance = integerField(json, "top_diameter_tolerance", what);
  row.midDiameterTolerance = integerField(json, "mid_diameter_tolerance", what);
  row.buttDiameterTolerance = integerField(json, "butt_diameter_tolerance", what);
  row.lengthTolerance = integerField(json, "length_tolerance", what);
  // The one member read as optional; without it radiusMeters stays empty.
  row.radiusMeters = optionalIntegerField(json, "radius_meters", what);
  return row;
}

QCoro::Task<std::string> RemoteControlMeasurementDao::createPrinterMarking(Json params) {
  return callForText(client(), "create_printer_marking", std::move(params));
}

QCoro::Task<std::string> RemoteControlMeasurementDao::createControlMeasurement(Json params) {
  return callForText(client(), "create_control_measurement", std::move(params));
}

QCoro::Task<LogMatchCriteriaRow> RemoteControlMeasurementDao::upsertLogMatchCriteria(Json row) {
  // select() and single() make the upsert answer with the one stored row, so the result shows what
  // the backend holds and not what was sent.
  auto writing = client().from("log_match_criteria").upsert(std::move(row)).select().single();
  Json stored = co_await std::move(writing);
  co_return LogMatchCriteriaRow::fromJson(stored);
}

}  // namespace remote_db
