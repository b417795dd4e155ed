#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QByteArray>
#include <nlohmann/json.hpp>

namespace fake_backend {

using Json = nlohmann::ordered_json;
using QueryItems = std::vector<std::pair<std::string, std::string>>;

// An error answer of a fake service: the HTTP status, the service's error
// code and message (and PostgREST's details). Thrown inside the fake and
// turned into the service's own error body.
struct ErrorAnswer {
  int status = 400;
  std::string code;
  std::string message;
  std::string details;
};

// A row of one table referring to a row of another, as the embedded selects
// of the REST interface follow them.
struct ForeignKey {
  std::string table;
  std::string column;
  std::string referencedTable;
  std::string referencedColumn = "id";
};

// What the REST interface answers: a status and a JSON body (null: none).
struct RestAnswer {
  int status = 200;
  Json body;
};

// In-memory tables behind the fake REST interface, speaking PostgREST's
// query language as far as the program uses it: select lists with embedded
// related rows, the filters eq, neq, gt, gte, lt, lte, in and is, order with
// nulls first or last, offset and limit, single-object answers (406
// "PGRST116" unless exactly one row; a single-object write that touches
// another number of rows changes nothing), inserts (409 "23505" on a duplicate
// key), upserts that merge or ignore duplicates, and PATCH.
//
// A write takes time that does not grow with the rows a table holds: the
// rows of a table are found by their key (the conflict columns) through an
// index, and a request is checked as a whole before anything is written, so
// no copy of the table is needed to undo one that fails. A PATCH whose only
// filters are eq on the whole primary key finds its row by the index too.
class RestTables {
 public:
  // The rows of a table, in insertion order; the table is made on first use.
  // Whoever holds the rows may change them: the table's key indexes are
  // rebuilt at its next write.
  std::vector<Json>& table(const std::string& name) {
    _indexes.erase(name);
    return _tables[name];
  }
  // The rows of a table, to read (none when it does not exist).
  const std::vector<Json>& rows(const std::string& name) const;
  bool hasTable(const std::string& name) const { return _tables.contains(name); }
  // Conflict columns of inserts and upserts without on_conflict; ["id"]
  // unless set.
  void setPrimaryKey(const std::string& table, std::vector<std::string> columns);
  void addForeignKey(ForeignKey key);
  // `column` of `table` is an identity: an inserted row without it gets the
  // next number (1, 2, ...).
  void setIdentity(const std::string& table, std::string column);

  // One request on /rest/v1/<table>: method GET, POST or PATCH; `prefer` the
  // Prefer header; `singleObject` whether the single-object Accept header
  // was sent.
  RestAnswer handle(const std::string& method, const std::string& table, const QueryItems& query,
                    const std::string& prefer, bool singleObject, const QByteArray& body);

  // Applies the "offset" and "limit" of `query` to a list of rows.
  static Json page(const Json& rows, const QueryItems& query);
  // A list of rows as one object, or the 406 "PGRST116" refusal.
  static Json singleRow(const Json& rows);

 private:
  struct SelectItem {
    bool star = false;
    std::string alias;
    std::string name;
    std::string hint;
    bool embedded = false;
    std::vector<SelectItem> children;
  };

  static std::vector<SelectItem> parseSelect(const std::string& text);
  Json project(const std::string& table, const Json& row, const std::vector<SelectItem>& items) const;
  Json embed(const std::string& table, const Json& row, const SelectItem& item) const;
  const ForeignKey* foreignKey(const std::string& table, const std::string& column) const;
  const ForeignKey* foreignKeyBetween(const std::string& from, const std::string& to) const;
  std::vector<std::size_t> filtered(const std::string& table, const QueryItems& query) const;
  std::vector<std::string> conflictColumns(const std::string& table, const QueryItems& query) const;
  Json answerRows(const std::string& table, const std::vector<Json>& rows, const QueryItems& query) const;
  // The rows a PATCH writes: found by the key index when its filters are eq
  // on the whole primary key, else by filtered().
  std::vector<std::size_t> rowsToUpdate(const std::string& table, const QueryItems& query);
  RestAnswer insert(const std::string& table, std::vector<Json> incoming, const QueryItems& query,
                    const std::set<std::string>& tokens, bool singleObject);
  RestAnswer update(const std::string& table, const Json& values, const QueryItems& query,
                    const std::set<std::string>& tokens, bool singleObject);

  // Rows of one table by the text of their key in some columns: the first
  // row of each key. Kept up to date as rows are appended; dropped when rows
  // may have changed otherwise.
  struct KeyIndex {
    std::unordered_map<std::string, std::size_t> rows;
    // Rows [0, covered) are in `rows`.
    std::size_t covered = 0;
    // False once two rows with one key were seen.
    bool unique = true;
  };
  KeyIndex& keyIndex(const std::string& table, const std::vector<std::string>& columns);
  // Forgets the indexes of `table` that use any of `changed` columns.
  void keysChanged(const std::string& table, const std::vector<std::string>& changed);

  std::map<std::string, std::vector<Json>> _tables;
  std::map<std::string, std::map<std::vector<std::string>, KeyIndex>> _indexes;
  std::map<std::string, std::vector<std::string>> _primaryKeys;
  std::vector<ForeignKey> _foreignKeys;
  struct Identity {
    std::string column;
    std::int64_t last = 0;
  };
  std::map<std::string, Identity> _identities;
};

}  // namespace fake_backend
