#include "i18n/error_texts.h"

#include <array>
#include <utility>

#include "foundation/error.h"
#include "i18n/texts.h"
#include "local_db/outbox_carry.h"
#include "local_db/database_snapshot.h"
#include "remote_db/backend_errors.h"

namespace i18n {
namespace {

// Code -> text id. Add a row for every new code the operator may meet.
constexpr std::array<std::pair<std::string_view, const char*>, 14> kErrorTexts{{
    {"auth.rejected", "pairing.keyRefused"},
    {"backend.unreachable", "errors.unreachable"},
    {"backend.rejected", "errors.rejected"},
    {"backend.bad_answer", "errors.badAnswer"},
    {"backend.state", "errors.state"},
    {"update.not_saved", "errors.notSaved"},
    {"update.not_opened", "errors.notOpened"},
    {"db.invalid_file", "errors.notADatabase"},
    {"db.newer_file", "errors.newerDatabase"},
    {"db.foreign_file", "errors.foreignDatabase"},
    {"db.unreadable_rows", "errors.unreadableRows"},
    {"db.closed", "errors.databaseClosed"},
    {"db.not_set_aside", "errors.databaseNotOpened"},
    {"db.cannot_set_aside", "errors.databaseNotOpened"},
}};

constexpr const char* kGeneralText = "errors.unknown";

// Unsent rows that would have taken the place of a row that must stay: what
// is held twice, and its key.
QString collisionText(const local_db::CarryCollisionException& collision) {
  const std::string& table = collision.table();
  QString what;
  if (table == "log_match_criteria") {
    what = t("errors.carryCollisionCriteria");
  } else if (table == "harvest_object_unique_printer_mark") {
    what = t("errors.carryCollisionMarkings");
  } else if (table == "forwarder_load_log") {
    what = t("errors.carryCollisionLoadLogs");
  } else {
    what = t("errors.carryCollisionOther", {QString::fromStdString(table)});
  }
  QStringList key;
  for (const std::string& value : collision.values()) key << QString::fromStdString(value);
  return t("errors.carryCollision", {what, key.join(QStringLiteral(", "))});
}

// The words a record of each table goes by.
constexpr std::array<std::pair<std::string_view, const char*>, 12> kRecords{{
    {"log_match_criteria", "errors.carryRecordCriteria"},
    {"control_measurement_deviation_policy", "errors.carryRecordMeasurement"},
    {"harvest_object_unique_printer_mark", "errors.carryRecordMarking"},
    {"control_measurement", "errors.carryRecordMeasurement"},
    {"landing", "errors.carryRecordLanding"},
    {"forwarder_load", "errors.carryRecordLoad"},
    {"forwarder_load_log", "errors.carryRecordLoad"},
    {"forwarder_load_drop", "errors.carryRecordLoad"},
    {"forwarder_load_track", "errors.carryRecordLoad"},
    {"application_setting", "errors.carryRecordSetting"},
    {"system_user", "errors.carryRecordUser"},
    {"machine_event_outbox", "errors.carryRecordEvent"},
}};

// A record not sent yet that the carried result would lack, or leave
// naming a row that is not there: what it is, and its name.
QString incompleteText(const local_db::CarryCheckException& check) {
  QString what = QString::fromStdString(check.table());
  for (const auto& [table, id] : kRecords) {
    if (table == check.table()) what = t(id);
  }
  const QString name = check.values().empty() ? QString() : QString::fromStdString(check.values().front());
  return t("errors.carryIncomplete", {what, name});
}

}  // namespace

const char* errorTextId(std::string_view code) {
  for (const auto& [known, id] : kErrorTexts) {
    if (known == code) return id;
  }
  return kGeneralText;
}

QString errorText(std::string_view code) { return t(errorTextId(code)); }

QString errorText(const std::exception& error) {
  if (const auto* check = dynamic_cast<const local_db::CarryCheckException*>(&error)) return incompleteText(*check);
  if (const auto* collision = dynamic_cast<const local_db::CarryCollisionException*>(&error)) {
    return collisionText(*collision);
  }
  // A database file refused for the values of one of its tables names it.
  if (const auto* refused = dynamic_cast<const local_db::InvalidDatabaseFileException*>(&error)) {
    if (refused->code() == local_db::InvalidDatabaseFileException::kUnreadableRows) {
      return t(errorTextId(refused->code()), {QString::fromStdString(refused->table())});
    }
  }
  if (const auto* coded = dynamic_cast<const foundation::CodedError*>(&error)) return errorText(coded->code());
  return t(kGeneralText);
}

QString errorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
  }
  return t(kGeneralText);
}

QString backendErrorText(std::exception_ptr error) { return errorText(remote_db::errorCode(error)); }

}  // namespace i18n
