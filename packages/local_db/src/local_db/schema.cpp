#include "local_db/schema.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include <sqlite3.h>

#include "foundation/logger.h"
#include "local_db/database_identity.h"
#include "local_db/tables/database_tables.h"

namespace local_db::schema {
namespace {

void setStoredVersion(Session& session, int version) {
  session.executeScript("PRAGMA user_version = " + std::to_string(version) + ";");
}

std::int64_t pragmaValue(Session& session, const std::string& pragma) {
  ResultSet result = session.select("PRAGMA " + pragma);
  if (result.empty()) return 0;
  return readInteger(result[0].at(std::size_t{0}));
}

void beforeOpen(Session& session) {
  session.executeScript("PRAGMA foreign_keys = ON");
  // A difference is told and the opening goes on: a table the program does
  // not know harms nothing, and what would (triggers and views) is set aside
  // before the file is opened (database_snapshot.h); a replacement is made
  // anew of its rows and has nothing else.
  try {
    validateDatabaseSchema(session);
  } catch (const std::exception& e) {
    foundation::logger().w(std::string("local_db: error validating database schema: ") + e.what());
  }
}

// ---------------------------------------------------------------- schema comparison

std::string quotedName(const std::string& name) {
  std::string text;
  text.reserve(name.size() + 2);
  text.append(1, '"').append(name).append(1, '"');
  return text;
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string collapseSpaces(const std::string& text) {
  std::string result;
  bool space = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = true;
      continue;
    }
    if (space && !result.empty()) result += ' ';
    space = false;
    result += c;
  }
  return result;
}

std::string cell(const ResultRow& row, const char* name) {
  const SqlValue& value = row.at(name);
  return isNull(value) ? "NULL" : readText(value);
}

// The CHECK expressions of a CREATE TABLE text.
std::multiset<std::string> checks(const std::string& sql) {
  std::multiset<std::string> found;
  const std::string text = upper(sql);
  std::size_t at = 0;
  while ((at = text.find("CHECK", at)) != std::string::npos) {
    std::size_t open = text.find('(', at);
    if (open == std::string::npos) break;
    int depth = 0;
    std::size_t close = open;
    for (; close < text.size(); ++close) {
      if (text[close] == '(') ++depth;
      if (text[close] == ')' && --depth == 0) break;
    }
    found.insert(collapseSpaces(text.substr(open, close - open + 1)));
    at = close;
  }
  return found;
}

struct TableShape {
  std::map<std::string, std::string> columns;  // name -> "TYPE notnull default pk"
  std::multiset<std::string> foreignKeys;
  std::multiset<std::string> uniques;
  std::multiset<std::string> checks;
};

struct SchemaShape {
  std::map<std::string, TableShape> tables;
  std::set<std::string> otherObjects;  // "type name" of indexes, views, triggers
};

SchemaShape readShape(Connection& connection) {
  Session session(connection);
  SchemaShape shape;
  ResultSet objects = session.select(
      "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE substr(name, 1, 7) <> 'sqlite_' ORDER BY name");
  for (ResultRow object : objects) {
    const std::string type = cell(object, "type");
    const std::string name = cell(object, "name");
    if (type != "table") {
      // Indexes that SQLite makes for UNIQUE and PRIMARY KEY have no SQL.
      if (!isNull(object.at("sql"))) shape.otherObjects.insert(type + " " + name);
      continue;
    }
    const std::string sql = cell(object, "sql");
    if (upper(sql).rfind("CREATE VIRTUAL", 0) == 0) continue;
    TableShape table;
    for (ResultRow column : session.select("PRAGMA table_xinfo(" + quotedName(name) + ")")) {
      table.columns[cell(column, "name")] = upper(cell(column, "type")) + " notnull=" + cell(column, "notnull") +
                                            " default=" + cell(column, "dflt_value") + " pk=" + cell(column, "pk") +
                                            " hidden=" + cell(column, "hidden");
    }
    std::map<std::string, std::string> keys;
    for (ResultRow key : session.select("PRAGMA foreign_key_list(" + quotedName(name) + ")")) {
      std::string& text = keys[cell(key, "id")];
      if (text.empty()) {
        text = cell(key, "table") + " on delete " + cell(key, "on_delete") + " on update " + cell(key, "on_update") + ":";
      }
      text.append(" ").append(cell(key, "from")).append("->").append(cell(key, "to"));
    }
    for (auto& [id, text] : keys) table.foreignKeys.insert(text);
    for (ResultRow index : session.select("PRAGMA index_list(" + quotedName(name) + ")")) {
      const std::string origin = cell(index, "origin");
      if (origin == "c") continue;  // made by CREATE INDEX: an object of its own
      std::string text = origin + "(";
      for (ResultRow member : session.select("PRAGMA index_info(" + quotedName(cell(index, "name")) + ")")) {
        if (text.back() != '(') text += ", ";
        text += cell(member, "name");
      }
      table.uniques.insert(text + ")");
    }
    table.checks = checks(sql);
    shape.tables.emplace(name, std::move(table));
  }
  return shape;
}

template <typename Set>
void compareSets(const Set& expected, const Set& actual, const std::string& what, std::ostringstream& report) {
  for (const auto& item : expected) {
    if (actual.count(item) < expected.count(item)) report << "\n  " << what << " missing: " << item;
  }
  for (const auto& item : actual) {
    if (expected.count(item) < actual.count(item)) report << "\n  " << what << " not declared: " << item;
  }
}

// The differences of a stored table from its declaration, one "\n  " line
// each; empty when they match.
std::string tableDifferences(const TableShape& declared, const TableShape& stored) {
  std::ostringstream report;
  for (const auto& [column, definition] : declared.columns) {
    auto storedColumn = stored.columns.find(column);
    if (storedColumn == stored.columns.end()) {
      report << "\n  column " << column << " is missing";
    } else if (storedColumn->second != definition) {
      report << "\n  column " << column << " is " << storedColumn->second << ", declared " << definition;
    }
  }
  for (const auto& [column, definition] : stored.columns) {
    if (!declared.columns.count(column)) report << "\n  column " << column << " is not declared";
  }
  compareSets(declared.foreignKeys, stored.foreignKeys, "foreign key", report);
  compareSets(declared.uniques, stored.uniques, "key", report);
  compareSets(declared.checks, stored.checks, "check", report);
  return report.str();
}

// The declared schema as SQLite builds it; the same for every opening.
const SchemaShape& expectedShape() {
  static const SchemaShape shape = [] {
    auto memory = Connection::openInMemory();
    Session session(*memory);
    createAll(session);
    return readShape(*memory);
  }();
  return shape;
}

// The checks and NOT NULL constraints of the declared table `name` (made by
// `sql`) that its declaration does not make: each refuses rows the program
// writes ("check (...) on landing", "column landing.note is NOT NULL
// without a default").
std::vector<std::string> constraintsNotMade(Session& session, const std::string& name, const std::string& sql,
                                            const TableShape& declared) {
  std::vector<std::string> found;
  for (const std::string& check : checks(sql)) {
    if (!declared.checks.count(check)) found.push_back("check " + check + " on " + name);
  }
  for (ResultRow row : session.select("SELECT name, dflt_value IS NULL FROM pragma_table_xinfo(?) "
                                      "WHERE \"notnull\" <> 0 AND hidden = 0",
                                      sqlArgs(name))) {
    const std::string column = cell(row, "name");
    const auto declaredColumn = declared.columns.find(column);
    if (declaredColumn == declared.columns.end()) {
      if (readInteger(row.at(std::size_t{1})) != 0) {
        found.push_back("column " + name + "." + column + " is NOT NULL without a default");
      }
    } else if (declaredColumn->second.find(" notnull=0") != std::string::npos) {
      found.push_back("column " + name + "." + column + " is NOT NULL, declared nullable");
    }
  }
  return found;
}

// The declared tables of the open file that are not plain tables of the
// declared columns, each with what it is instead (formsNotMade).
std::map<std::string, std::vector<std::string>> tablesOfOtherForms(Session& session) {
  const bool currentVersion = storedVersion(session) == kSchemaVersion;
  std::map<std::string, std::vector<std::string>> found;
  for (const TableSpec* spec : DatabaseTables::allTableSpecs()) {
    const std::string name(spec->sqlName);
    const ResultSet objects =
        session.select("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", sqlArgs(name));
    if (objects.empty()) continue;
    if (upper(cell(objects[0], "sql")).rfind("CREATE VIRTUAL", 0) == 0) {
      found[name].push_back(name + " is a virtual table");
      continue;
    }
    bool withoutRowid = false;
    for (ResultRow row : session.select("SELECT wr FROM pragma_table_list(?) WHERE schema = 'main'", sqlArgs(name))) {
      withoutRowid = readInteger(row.at(std::size_t{0})) != 0;
    }
    if (withoutRowid) found[name].push_back(name + " is WITHOUT ROWID");
    for (ResultRow row : session.select("SELECT name FROM pragma_table_xinfo(?) WHERE hidden <> 0", sqlArgs(name))) {
      found[name].push_back("column " + name + "." + cell(row, "name") + " is generated or hidden");
    }
    const auto declared = expectedShape().tables.find(name);
    for (ResultRow index : session.select("PRAGMA index_list(" + quotedName(name) + ")")) {
      if (cell(index, "unique") != "1") continue;
      const std::string origin = cell(index, "origin");
      if (origin == "c") {
        found[name].push_back("unique index " + cell(index, "name") + " on " + name);
        continue;
      }
      // Without rowids the primary key has an index of its own; that table
      // is told already.
      if (!currentVersion || declared == expectedShape().tables.end() || (withoutRowid && origin == "pk")) continue;
      std::string key = origin + "(";
      for (ResultRow member : session.select("PRAGMA index_info(" + quotedName(cell(index, "name")) + ")")) {
        if (key.back() != '(') key += ", ";
        key += cell(member, "name");
      }
      key += ")";
      if (!declared->second.uniques.count(key)) found[name].push_back("unique key " + key + " on " + name);
    }
    if (currentVersion && declared != expectedShape().tables.end()) {
      for (std::string& form : constraintsNotMade(session, name, cell(objects[0], "sql"), declared->second)) {
        found[name].push_back(std::move(form));
      }
    }
  }
  return found;
}

}  // namespace

std::vector<std::string> formsNotMade(Connection& connection) {
  Session session(connection);
  std::vector<std::string> forms;
  for (auto& [table, found] : tablesOfOtherForms(session)) {
    for (std::string& form : found) forms.push_back(std::move(form));
  }
  return forms;
}

void makeDeclaredTablesPlain(Session& session) {
  const auto tables = tablesOfOtherForms(session);
  if (tables.empty()) return;
  // The new table takes the old one's name without the references to it
  // from other tables being rewritten.
  session.executeScript("PRAGMA legacy_alter_table = 1;");
  for (const TableSpec* spec : DatabaseTables::allTableSpecs()) {
    const std::string name(spec->sqlName);
    if (!tables.count(name)) continue;
    std::set<std::string> present;
    for (ResultRow row : session.select("SELECT lower(name) FROM pragma_table_xinfo(?)", sqlArgs(name))) {
      present.insert(readText(row.at(std::size_t{0})));
    }
    std::string columns;
    for (const ColumnSpec& column : spec->columns) {
      std::string lower(column.sqlName);
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (present.count(lower)) columns += (columns.empty() ? "" : ", ") + quotedName(std::string(column.sqlName));
    }
    const std::string plain = "plain_" + name;
    session.transaction([&] {
      session.executeScript(spec->createStatement(plain));
      if (!columns.empty()) {
        session.executeScript("INSERT INTO " + quotedName(plain) + " (" + columns + ") SELECT " + columns + " FROM " +
                              quotedName(name) + ";");
      }
      session.executeScript("DROP TABLE " + quotedName(name) + ";");
      session.executeScript("ALTER TABLE " + quotedName(plain) + " RENAME TO " + quotedName(name) + ";");
    });
  }
  session.executeScript("PRAGMA legacy_alter_table = 0;");
}

int storedVersion(Session& session) { return static_cast<int>(pragmaValue(session, "user_version")); }

void createAll(Session& session) {
  for (const TableSpec* table : DatabaseTables::allTableSpecs()) session.executeScript(table->createStatement());
  createIdentityTables(session);
}

void bringUpToDate(Session& session) {
  const int stored = storedVersion(session);
  if (stored == 0) {
    // A new database: made with its own identity.
    session.transaction([&] {
      createAll(session);
      makeIdentityIfMissing(session);
      setStoredVersion(session, kSchemaVersion);
    });
  } else if (stored < kSchemaVersion) {
    // SQLite ignores the foreign-key switch inside a transaction, so it goes
    // off before the upgrade's transaction and on again in beforeOpen.
    session.executeScript("PRAGMA foreign_keys = OFF");
    session.transaction([&] {
      upgrade(session, stored);
      createIdentityTables(session);
      setStoredVersion(session, kSchemaVersion);
    });
  } else if (stored == kSchemaVersion) {
    // A file of an earlier build of this version gets the record's tables
    // (and the triggers that count its changes) without a record: it says
    // nothing of whose work it holds until the program holds it in use.
    bool missing = false;
    for (const char* table : {kIdentityTable, kCoversTable}) {
      missing = missing || session.select("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                                          sqlArgs(std::string(table))).empty();
    }
    for (const auto& [name, sql] : countingTriggers()) {
      missing = missing || session.select("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?",
                                          sqlArgs(name)).empty();
    }
    if (missing) session.transaction([&] { createIdentityTables(session); });
  }
  // A newer file than this program knows keeps its version: writing ours over
  // it would make the newer program run its upgrades again.
}

void open(Session& session) {
  // A damaged file is refused before anything is written to it: an upgrade
  // or the first write would spread the damage, and the file is left as it
  // is for recovery.
  checkIntegrity(session);
  bringUpToDate(session);
  beforeOpen(session);
}

std::optional<std::string> findSchemaDifferences(Connection& connection) {
  const SchemaShape& expected = expectedShape();
  const SchemaShape actual = readShape(connection);
  std::ostringstream report;
  for (const auto& [name, table] : expected.tables) {
    auto found = actual.tables.find(name);
    if (found == actual.tables.end()) {
      report << "\n table " << name << " is missing";
      continue;
    }
    const std::string differences = tableDifferences(table, found->second);
    if (!differences.empty()) report << "\n table " << name << ":" << differences;
  }
  for (const auto& [name, table] : actual.tables) {
    if (!expected.tables.count(name)) report << "\n table " << name << " is not declared";
  }
  compareSets(expected.otherObjects, actual.otherObjects, "object", report);
  if (report.str().empty()) return std::nullopt;
  return "the stored schema differs from the declared one:" + report.str();
}

std::vector<std::string> triggersAndViews(Connection& connection) {
  Session session(connection);
  std::vector<std::string> found;
  const auto& own = countingTriggers();
  for (ResultRow object : session.select("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                         "WHERE type IN ('trigger', 'view') ORDER BY type, name")) {
    const std::string type = cell(object, "type");
    // The program's own, exactly as it makes them: they count the changes.
    const auto made = own.find(cell(object, "name"));
    if (type == "trigger" && made != own.end() && made->second == cell(object, "sql")) continue;
    std::string text = type + " " + cell(object, "name");
    if (type == "trigger") text += " on " + cell(object, "tbl_name");
    found.push_back(std::move(text));
  }
  return found;
}

void checkIntegrity(Session& session) {
  std::vector<std::string> problems;
  std::string failure;
  try {
    for (ResultRow row : session.select("PRAGMA quick_check(5)")) {
      const SqlValue& value = row.at(std::size_t{0});
      const std::string text = isNull(value) ? "" : readText(value);
      if (text != "ok") problems.push_back(text);
    }
  } catch (const SqliteException& e) {
    // Damage bad enough to stop the check itself counts as damage; other
    // failures (not a database at all, locked) are reported as they are.
    if (e.sqliteCode() != SQLITE_CORRUPT) throw;
    failure = e.what();
  }
  if (problems.empty() && failure.empty()) return;
  std::string details = failure;
  for (const auto& problem : problems) details += (details.empty() ? "" : "; ") + problem;
  const char* file = sqlite3_db_filename(session.connection().handle(), "main");
  const std::string message = "The database file " + std::string(file && *file ? file : "(in memory)") +
                              " is damaged and was not opened (integrity check: " + details + ")";
  foundation::logger().e("local_db: " + message);
  throw DamagedDatabaseException(message);
}

void validateDatabaseSchema(Session& session) {
  if (auto differences = findSchemaDifferences(session.connection())) throw SchemaMismatchException(*differences);
}

void createDatabaseFile(const std::filesystem::path& file) {
  auto connection = Connection::open(file);
  Session session(*connection);
  open(session);
}

}  // namespace local_db::schema
