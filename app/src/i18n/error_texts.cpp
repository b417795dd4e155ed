/*
 * Turns failure codes and caught exceptions into text in the current language. An exception
 * pointer is rethrown to reach its object, which is then tried as a RowError, whose text can name
 * tables and key values, and next as a CodedError, whose code is looked up in kErrorTexts.
 * Whatever has no known code ends at the general text. Imports from disk have a table of their
 * own, since some of their texts take a size or a file name.
 */
#include "i18n/error_texts.h"

#include <array>
#include <utility>

#include "foundation/error.h"
#include "foundation/row_error.h"
#include "i18n/texts.h"
#include "remote_db/backend_errors.h"

namespace i18n {
namespace {

// Code -> text id. Add a row for every new code the operator may meet.
constexpr std::array<std::pair<std::string_view, const char*>, 56> kErrorTexts{{
    {"auth.rejected", "pairing.keyRefused"},
    {"auth.session_refused", "errors.sessionRefused"},
    {"backend.unreachable", "errors.unreachable"},
    {"backend.rejected", "errors.rejected"},
    {"backend.bad_answer", "errors.badAnswer"},
    {"backend.state", "errors.state"},
    {"backend.not_found", "errors.notFound"},
    {"backend.transfer_stalled", "errors.transferStalled"},
    {"backend.transfer_cancelled", "errors.transferCancelled"},
    {"update.not_saved", "errors.notSaved"},
    {"update.not_opened", "errors.notOpened"},
    {"db.invalid_file", "errors.notADatabase"},
    {"db.newer_file", "errors.newerDatabase"},
    {"db.foreign_file", "errors.foreignDatabase"},
    {"db.unreadable_rows", "errors.unreadableRows"},
    {"db.closed", "errors.databaseClosed"},
    {"db.not_set_aside", "errors.databaseNotOpened"},
    {"db.cannot_set_aside", "errors.databaseNotOpened"},
    {"db.sqlite", "errors.databaseFailed"},
    {"db.busy", "errors.databaseBusy"},
    {"db.full", "errors.databaseFull"},
    {"db.damaged", "errors.databaseDamaged"},
    {"db.cannot_open", "errors.databaseCannotOpen"},
    {"db.schema_mismatch", "errors.schemaMismatch"},
    {"db.row_unreadable", "errors.rowUnreadable"},
    {"db.invalid_name", "errors.invalidName"},
    {"db.invalid_data", "errors.invalidData"},
    {"db.value_conversion", "errors.invalidData"},
    {"db.carry_collision", "errors.carryNotPossible"},
    {"db.carry_incomplete", "errors.carryNotPossible"},
    {"db.import_pending_log", "errors.fileWithLog"},
    {"db.import_pending_journal", "errors.fileWithJournal"},
    {"db.import_not_a_file", "database.notAFile"},
    {"db.import_unreadable", "database.fileUnreadable"},
    {"db.import_empty", "database.fileEmpty"},
    {"db.import_too_large", "errors.fileTooLarge"},
    {"db.import_no_space", "errors.noSpace"},
    {"db.import_cancelled", "database.importCancelled"},
    {"database.invalid_name", "errors.invalidName"},
    {"database.nothing", "database.nothingToExport"},
    {"database.not_a_file", "database.notAFile"},
    {"database.unreadable", "database.fileUnreadable"},
    {"database.empty_file", "database.fileEmpty"},
    {"database.too_large", "errors.fileTooLarge"},
    {"database.no_space", "errors.noSpace"},
    {"database.cancelled", "database.importCancelled"},
    {"database.pending_log", "errors.fileWithLog"},
    {"database.pending_journal", "errors.fileWithJournal"},
    {"database.being_written", "errors.fileBeingWritten"},
    {"database.changed", "database.fileChanged"},
    {"db.import_changed", "database.fileChanged"},
    // The printer module's link (communication/protocol) and the print's own.
    {"module_busy", "errors.moduleBusy"},
    {"module_not_responding", "errors.moduleNotResponding"},
    {"link_closed", "errors.moduleLinkClosed"},
    {"link_shut_down", "errors.moduleLinkClosed"},
    {"print.no_harvest_object", "harvestObject.noneSelected"},
}};

// Also the answer for exceptions that carry no code and for a null exception pointer.
constexpr const char* kGeneralText = "errors.unknown";

// The codes of the failures whose texts name rows (foundation::RowError).
constexpr std::string_view kCarryCollision = "db.carry_collision";
// Both carry codes stand in kErrorTexts too, with "errors.carryNotPossible": that text is used
// when only the code is at hand and no RowError tells which rows are meant.
constexpr std::string_view kCarryIncomplete = "db.carry_incomplete";
constexpr std::string_view kUnreadableRows = "db.unreadable_rows";

// Unsent rows that would have taken the place of a row that must stay: what
// is held twice, and its key.
QString collisionText(const foundation::RowError& collision) {
  const std::string& table = collision.table();
  QString what;
  if (table == "log_match_criteria") {
    what = t("errors.carryCollisionCriteria");
  } else if (table == "harvest_object_unique_printer_mark") {
    what = t("errors.carryCollisionMarkings");
  } else if (table == "forwarder_load_log") {
    what = t("errors.carryCollisionLoadLogs");
  } else {
    // A table without words of its own is named by its raw name, so the operator still learns
    // where the collision is.
    what = t("errors.carryCollisionOther", {QString::fromStdString(table)});
  }
  QStringList key;
  // The key may span several columns: values "A" and "7" read "A, 7".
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
QString incompleteText(const foundation::RowError& check) {
  // The raw table name stands unless a row of kRecords replaces it below. Names are compared
  // whole, so "forwarder_load" does not match "forwarder_load_log", and as no table is listed
  // twice the loop needs no break.
  QString what = QString::fromStdString(check.table());
  for (const auto& [table, id] : kRecords) {
    if (table == check.table()) what = t(id);
  }
  // front() on an empty list is undefined, so a failure without values gets an empty name. Only
  // the first value is used here, whereas collisionText joins them all.
  const QString name = check.values().empty() ? QString() : QString::fromStdString(check.values().front());
  return t("errors.carryIncomplete", {what, name});
}

// An import from disk refused or ended: code -> text id, and what of the
// import the text names.
enum class ImportFact { none, bound, needed, log, journal };
// One row of the import table; fact selects which field of ImportFacts becomes the text's %1, and
// none means the text is looked up without arguments.
struct ImportText {
  std::string_view code;
  const char* id;
  ImportFact fact;
};
// Several codes here also stand in kErrorTexts under another id: "database.too_large" gives
// "database.fileTooLarge" with the bound here, but "errors.fileTooLarge" without it there. The
// array size is written out and must follow the rows: one row too many does not compile, one too
// few leaves an entry with an empty code and a null id.
constexpr std::array<ImportText, 9> kImportTexts{{
    {"database.empty_file", "database.fileEmpty", ImportFact::none},
    {"database.cancelled", "database.importCancelled", ImportFact::none},
    {"database.too_large", "database.fileTooLarge", ImportFact::bound},
    {"database.no_space", "database.noSpace", ImportFact::needed},
    {"database.not_a_file", "database.notAFile", ImportFact::none},
    {"database.pending_log", "database.fileWithLog", ImportFact::log},
    {"database.pending_journal", "database.fileWithJournal", ImportFact::journal},
    {"database.unreadable", "database.fileUnreadable", ImportFact::none},
    {"database.changed", "database.fileChanged", ImportFact::none},
}};

}  // namespace

// Unlike errorText this has no general text to fall back on: "database.nothing" gives none here,
// so the caller can tell that the code is not an import's and choose another text.
std::optional<QString> importErrorText(std::string_view code, const ImportFacts& facts) {
  for (const ImportText& text : kImportTexts) {
    if (text.code != code) continue;
    // Each case returns, so the loop goes on only past rows whose code differs. A new ImportFact
    // needs its case here, or its rows would end in nullopt.
    switch (text.fact) {
      case ImportFact::none:
        return t(text.id);
      case ImportFact::bound:
        return t(text.id, {facts.bound});
      case ImportFact::needed:
        return t(text.id, {facts.needed});
      case ImportFact::log:
        // SQLite keeps its write-ahead log beside the database under the same name with "-wal"
        // added: for "field.db" the text names "field.db-wal". The rollback journal below follows
        // the same pattern with "-journal".
        return t(text.id, {facts.fileName + QStringLiteral("-wal")});
      case ImportFact::journal:
        return t(text.id, {facts.fileName + QStringLiteral("-journal")});
    }
  }
  return std::nullopt;
}

// Compares the whole code, so a prefix such as "db." matches nothing. The result points to a
// string literal or the general id, is never null and need not be freed.
const char* errorTextId(std::string_view code) {
  for (const auto& [known, id] : kErrorTexts) {
    if (known == code) return id;
  }
  return kGeneralText;
}

QString errorText(std::string_view code) { return t(errorTextId(code)); }

QString errorText(const std::exception& error) {
  // Row failures are tried first because their texts need the table and values, which the code
  // alone cannot give. A RowError with a code other than these three goes on to the lookup by code
  // below.
  if (const auto* rows = dynamic_cast<const foundation::RowError*>(&error)) {
    if (rows->code() == kCarryIncomplete) return incompleteText(*rows);
    if (rows->code() == kCarryCollision) return collisionText(*rows);
    // A database file refused for the values of one of its tables names it.
    if (rows->code() == kUnreadableRows) return t(errorTextId(rows->code()), {QString::fromStdString(rows->table())});
  }
  if (const auto* coded = dynamic_cast<const foundation::CodedError*>(&error)) return errorText(coded->code());
  return t(kGeneralText);
}

QString errorText(std::exception_ptr error) {
  try {
    // Rethrowing is the way to reach the object behind the pointer. A null pointer must not be
    // rethrown, which is undefined, so it skips to the general text.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // The text is built inside the handler, while the exception object is sure to be alive.
    return errorText(e);
  } catch (...) {
  }
  // Reached for a null pointer and for a thrown object that is not a std::exception.
  return t(kGeneralText);
}

// Goes by the code alone, so a RowError passed here gets the text of its code without its table or
// values put in.
QString backendErrorText(std::exception_ptr error) { return errorText(remote_db::errorCode(error)); }

}  // namespace i18n
