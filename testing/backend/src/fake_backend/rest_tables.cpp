/*
 * Answers REST requests against tables held in memory as lists of JSON rows. A GET in handle()
 * picks row positions with filtered(), shapes those rows by the select list in answerRows() and
 * cuts out the wanted part with page(). A PATCH picks its positions with rowsToUpdate() and
 * changes the rows in place, while a POST checks its rows in insert() before it stores them. The
 * key indexes hold row positions too, so the code here appends or edits rows but does not move
 * them, and a write that changes cells calls keysChanged() afterwards. Refusals are thrown as
 * ErrorAnswer from whatever depth finds them.
 */
#include "fake_backend/rest_tables.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>

namespace fake_backend {
namespace {

// Query parameters that steer a request. A parameter with another name is read as a filter on the
// column of that name.
const std::set<std::string> kReservedParams = {"select", "order", "offset", "limit", "on_conflict", "columns"};

ErrorAnswer badRequest(const std::string& message) { return {400, "PGRST100", message, ""}; }

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part.
// Callers that want no parts for an empty text must test for it first.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string trim(const std::string& text) {
  const auto begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// A string gives its bare text, without the quotes that dump() would put around it, so it can be
// compared with a filter value. Other cells give their JSON, such as true or 12.
std::string cellText(const Json& cell) {
  if (cell.is_string()) return cell.get<std::string>();
  return cell.dump();
}

// A column the row does not hold reads as null, so filters, ordering and keys treat a missing cell
// and a null cell alike.
Json cellOf(const Json& row, const std::string& column) {
  auto it = row.find(column);
  return it == row.end() ? Json(nullptr) : *it;
}

// Orders two cells: numbers by value, texts by their bytes, anything else
// by its JSON text; null is handled by the caller.
int compareCells(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>();
    const double y = b.get<double>();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const std::string x = cellText(a);
  const std::string y = cellText(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Compares a cell with the text of a filter value.
int compareWithText(const Json& cell, const std::string& text) {
  // A number is compared by value if the whole text is a number: cell 10 against "9" gives 1,
  // although "10" sorts before "9" as text. A string cell holding "10" is still compared by its
  // bytes.
  if (cell.is_number()) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it can't use, so reaching the terminator means all was
    // read. An empty text also ends there without holding a number, hence the separate test.
    if (end && *end == '\0' && !text.empty()) {
      const double x = cell.get<double>();
      return x < value ? -1 : (x > value ? 1 : 0);
    }
  }
  const std::string x = cellText(cell);
  return x < text ? -1 : (x > text ? 1 : 0);
}

// The values of in.(a,b,"c,d").
std::vector<std::string> listValues(const std::string& operand) {
  if (operand.size() < 2 || operand.front() != '(' || operand.back() != ')') {
    throw badRequest("\"failed to parse filter (in." + operand + ")\"");
  }
  std::vector<std::string> values;
  std::string current;
  bool quoted = false;
  bool any = false;
  // The loop runs between the outer parentheses. For (a,"c,d") the first comma ends "a", the
  // second is inside quotes and joins the value, and the code after the loop stores "c,d".
  for (std::size_t i = 1; i + 1 < operand.size(); ++i) {
    char c = operand[i];
    // A backslash inside quotes takes the next character literally, so \" does not end the quoted
    // part. The bound keeps the closing parenthesis from being taken as that character.
    if (quoted && c == '\\' && i + 2 < operand.size()) {
      current += operand[++i];
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      values.push_back(current);
      current.clear();
    } else {
      current += c;
    }
    any = true;
  }
  // Commas store the values before them, so the last one is stored here. The flag tells () with no
  // values from ("") with one empty value.
  if (any) values.push_back(current);
  return values;
}

// Tests one cell against one filter. A null cell can match only through "is": the other operators
// answer false for it, "neq" included, as a comparison with NULL does in SQL.
bool matches(const Json& cell, const std::string& op, const std::string& operand) {
  if (op == "is") {
    if (operand == "null") return cell.is_null();
    if (operand == "true") return cell.is_boolean() && cell.get<bool>();
    if (operand == "false") return cell.is_boolean() && !cell.get<bool>();
    throw badRequest("\"failed to parse filter (is." + operand + ")\"");
  }
  if (op == "in") {
    if (cell.is_null()) return false;
    auto values = listValues(operand);
    return std::any_of(values.begin(), values.end(), [&](const auto& v) { return compareWithText(cell, v) == 0; });
  }
  if (cell.is_null()) return false;
  const int order = compareWithText(cell, operand);
  if (op == "eq") return order == 0;
  if (op == "neq") return order != 0;
  if (op == "gt") return order > 0;
  if (op == "gte") return order >= 0;
  if (op == "lt") return order < 0;
  if (op == "lte") return order <= 0;
  throw badRequest("\"failed to parse filter (" + op + "." + operand + ")\"");
}

// The first parameter of that name wins. An absent one gives the same empty text as one sent
// empty, so callers that must tell them apart ask hasParam() too.
std::string paramOf(const QueryItems& query, const std::string& key) {
  for (const auto& [k, v] : query) {
    if (k == key) return v;
  }
  return {};
}

bool hasParam(const QueryItems& query, const std::string& key) {
  return std::any_of(query.begin(), query.end(), [&](const auto& p) { return p.first == key; });
}

// The fallback is returned unchecked, while a number from the request must not be negative. That
// lets page() use -1 for "no limit" without a request being able to send it.
long numberParam(const QueryItems& query, const std::string& key, long fallback) {
  if (!hasParam(query, key)) return fallback;
  const std::string text = paramOf(query, key);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0) throw badRequest("\"" + key + "\" must be a whole number");
  return value;
}

struct OrderTerm {
  std::string column;
  bool ascending = true;
  bool nullsFirst = false;
};

// Reads "name.desc,id" into terms, the first being the most significant. Without a nulls word,
// "name.desc" puts nulls first and "id" puts them last; "name.desc.nullslast" overrides that.
std::vector<OrderTerm> parseOrder(const std::string& text) {
  std::vector<OrderTerm> terms;
  // split() would turn an empty text into one term with an empty column name.
  if (text.empty()) return terms;
  for (const auto& part : split(text, ',')) {
    auto pieces = split(part, '.');
    OrderTerm term{pieces[0], true, false};
    bool nullsGiven = false;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      if (pieces[i] == "asc") {
        term.ascending = true;
      } else if (pieces[i] == "desc") {
        term.ascending = false;
      } else if (pieces[i] == "nullsfirst" || pieces[i] == "nullslast") {
        term.nullsFirst = pieces[i] == "nullsfirst";
        nullsGiven = true;
      } else {
        throw badRequest("\"failed to parse order (" + text + ")\"");
      }
    }
    // As in the database: nulls sort as the largest value.
    if (!nullsGiven) term.nullsFirst = !term.ascending;
    terms.push_back(term);
  }
  return terms;
}

// "return=representation, resolution=merge-duplicates" gives two tokens without the space after
// the comma. An empty header gives none, as empty parts are dropped.
std::set<std::string> preferTokens(const std::string& prefer) {
  std::set<std::string> tokens;
  for (const auto& part : split(prefer, ',')) {
    if (auto token = trim(part); !token.empty()) tokens.insert(token);
  }
  return tokens;
}

}  // namespace

void RestTables::setPrimaryKey(const std::string& table, std::vector<std::string> columns) {
  _primaryKeys[table] = std::move(columns);
  // Naming the table creates it empty, so handle() accepts requests for it before it has a row.
  _tables[table];
}

void RestTables::setIdentity(const std::string& table, std::string column) {
  _tables[table];
  // The counter starts at 0 and is raised before use, so the first number given is 1. Setting the
  // identity again restarts it.
  _identities[table] = Identity{std::move(column), 0};
}

void RestTables::addForeignKey(ForeignKey key) {
  // Both tables are created here because embed() reads them with at(), which throws for a table
  // that does not exist.
  _tables[key.table];
  _tables[key.referencedTable];
  _foreignKeys.push_back(std::move(key));
}

// ---- select lists ----

std::vector<RestTables::SelectItem> RestTables::parseSelect(const std::string& text) {
  std::vector<SelectItem> items;
  std::size_t pos = 0;
  // Parses items up to the end or a closing parenthesis.
  std::function<std::vector<SelectItem>()> parseList = [&]() {
    std::vector<SelectItem> list;
    while (pos < text.size() && text[pos] != ')') {
      SelectItem item;
      std::string token;
      while (pos < text.size() && text[pos] != ',' && text[pos] != '(' && text[pos] != ')') token += text[pos++];
      if (token == "*") {
        item.star = true;
      } else {
        // The first colon marks an alias unless it starts a "::" cast. "total::text" thus has no
        // alias, while "t:total::text" has the alias "t" and leaves "total::text" for the next
        // step.
        if (auto colon = token.find(':'); colon != std::string::npos && token.compare(colon, 2, "::") != 0) {
          item.alias = token.substr(0, colon);
          token = token.substr(colon + 1);
        }
        // The cast is accepted but dropped, so the cell is answered with the type it is stored in.
        if (auto cast = token.find("::"); cast != std::string::npos) token = token.substr(0, cast);
        if (auto bang = token.find('!'); bang != std::string::npos) {
          item.hint = token.substr(bang + 1);
          token = token.substr(0, bang);
        }
        item.name = token;
        if (item.name.empty()) throw badRequest("\"failed to parse select parameter (" + text + ")\"");
      }
      if (pos < text.size() && text[pos] == '(') {
        ++pos;
        item.embedded = true;
        // The nested call shares the position and stops at the parenthesis that closes this item,
        // which is checked and stepped over here.
        item.children = parseList();
        if (pos >= text.size() || text[pos] != ')') {
          throw badRequest("\"failed to parse select parameter (" + text + ")\"");
        }
        ++pos;
      }
      list.push_back(std::move(item));
      if (pos < text.size() && text[pos] == ',') ++pos;
    }
    return list;
  };
  items = parseList();
  // The outermost list also stops at a closing parenthesis, so text left over means one that was
  // never opened, as in "id)".
  if (pos != text.size()) throw badRequest("\"failed to parse select parameter (" + text + ")\"");
  return items;
}

const ForeignKey* RestTables::foreignKey(const std::string& table, const std::string& column) const {
  for (const auto& key : _foreignKeys) {
    if (key.table == table && key.column == column) return &key;
  }
  return nullptr;
}

// With several keys between the same two tables the one added first is taken. A select can name
// another by giving its column as the hint.
const ForeignKey* RestTables::foreignKeyBetween(const std::string& from, const std::string& to) const {
  for (const auto& key : _foreignKeys) {
    if (key.table == from && key.referencedTable == to) return &key;
  }
  return nullptr;
}

Json RestTables::embed(const std::string& table, const Json& row, const SelectItem& item) const {
  // A many-to-one relation named by the referring column (or hinted by it).
  const ForeignKey* byColumn = foreignKey(table, item.hint.empty() ? item.name : item.hint);
  // A column of that name goes before a table of that name; the table is tried only when no
  // foreign key starts from such a column.
  const ForeignKey* toTable = byColumn ? nullptr : foreignKeyBetween(table, item.name);
  const ForeignKey* manyToOne = byColumn ? byColumn : toTable;
  if (manyToOne) {
    const Json value = cellOf(row, manyToOne->column);
    // A null reference, like one whose row is not found below, embeds null rather than an empty
    // list.
    if (value.is_null()) return nullptr;
    for (const auto& other : _tables.at(manyToOne->referencedTable)) {
      if (cellOf(other, manyToOne->referencedColumn) == value) {
        return project(manyToOne->referencedTable, other, item.children);
      }
    }
    return nullptr;
  }
  // A one-to-many relation: rows of the named table referring to this row.
  if (const ForeignKey* back = foreignKeyBetween(item.name, table)) {
    Json list = Json::array();
    const Json value = cellOf(row, back->referencedColumn);
    for (const auto& other : _tables.at(item.name)) {
      // Without the null test, a row whose own key is null would collect the rows whose referring
      // column is null.
      if (!value.is_null() && cellOf(other, back->column) == value) {
        list.push_back(project(item.name, other, item.children));
      }
    }
    return list;
  }
  throw ErrorAnswer{400, "PGRST200",
                    "Could not find a relationship between '" + table + "' and '" + item.name +
                        "' in the schema cache",
                    ""};
}

// Builds the answer object in the order of the select list. It calls embed() for related rows and
// embed() calls it for their children, so nesting goes as deep as the list does.
Json RestTables::project(const std::string& table, const Json& row, const std::vector<SelectItem>& items) const {
  Json out = Json::object();
  for (const auto& item : items) {
    if (item.star) {
      for (const auto& [key, value] : row.items()) out[key] = value;
    } else if (item.embedded) {
      out[item.alias.empty() ? item.name : item.alias] = embed(table, row, item);
    } else {
      out[item.alias.empty() ? item.name : item.alias] = cellOf(row, item.name);
    }
  }
  return out;
}

// ---- reading ----

std::vector<std::size_t> RestTables::filtered(const std::string& table, const QueryItems& query) const {
  const auto& rows = _tables.at(table);
  // Relations embedded as inner joins ("application!inner(name)"): a row
  // without a related row is left out, and filters on "relation.column"
  // select the rows whose related row matches.
  std::map<std::string, SelectItem> innerJoins;
  if (hasParam(query, "select")) {
    for (const auto& item : parseSelect(paramOf(query, "select"))) {
      if (!item.embedded || item.hint != "inner") continue;
      SelectItem whole = item;
      // With "inner" left in place, embed() would look for a foreign key on a column of that name.
      whole.hint.clear();
      SelectItem star;
      star.star = true;
      // The related row is fetched whole, so a filter can use a column that the select list leaves
      // out of the answer.
      whole.children = {star};
      // Stored under the name the answer uses, so with "org:orgs!inner(name)" the filter is
      // written "org.name".
      innerJoins[item.alias.empty() ? item.name : item.alias] = whole;
    }
  }
  const auto related = [&](const Json& row, const std::string& relation) {
    Json value = embed(table, row, innerJoins.at(relation));
    // embed() gives an object, null or a list, depending on the direction of the relation. All
    // become a list here, so an empty one means that no related row exists.
    if (value.is_object()) value = Json::array({value});
    return value.is_array() ? value : Json::array();
  };
  std::vector<std::size_t> selected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    bool keep = true;
    for (const auto& [relation, item] : innerJoins) {
      if (related(rows[i], relation).empty()) keep = false;
    }
    for (const auto& [column, condition] : query) {
      if (!keep) break;
      if (kReservedParams.contains(column)) continue;
      // Only the first dot separates the operator, so "eq.1.5" is "eq" with the operand "1.5".
      const auto dot = condition.find('.');
      if (dot == std::string::npos) throw badRequest("\"failed to parse filter (" + condition + ")\"");
      const std::string op = condition.substr(0, dot);
      const std::string operand = condition.substr(dot + 1);
      if (const auto period = column.find('.'); period != std::string::npos) {
        const std::string relation = column.substr(0, period);
        if (!innerJoins.contains(relation)) {
          throw badRequest("\"filters on embedded rows are not supported (" + column + ")\"");
        }
        bool any = false;
        for (const auto& other : related(rows[i], relation)) {
          any = any || matches(cellOf(other, column.substr(period + 1)), op, operand);
        }
        keep = any;
        continue;
      }
      if (!matches(cellOf(rows[i], column), op, operand)) keep = false;
    }
    if (keep) selected.push_back(i);
  }
  const auto terms = parseOrder(paramOf(query, "order"));
  // The stable sort keeps rows with equal terms in insertion order. Without an order parameter no
  // two rows differ, so the whole list stays in that order.
  std::stable_sort(selected.begin(), selected.end(), [&](std::size_t a, std::size_t b) {
    for (const auto& term : terms) {
      const Json x = cellOf(rows[a], term.column);
      const Json y = cellOf(rows[b], term.column);
      if (x.is_null() || y.is_null()) {
        if (x.is_null() && y.is_null()) continue;
        // Exactly one side is null here. If it is x, x goes first when nulls do; if it is y, x
        // goes first when nulls go last.
        return x.is_null() == term.nullsFirst;
      }
      const int order = compareCells(x, y);
      if (order != 0) return term.ascending ? order < 0 : order > 0;
    }
    return false;
  });
  return selected;
}

Json RestTables::page(const Json& rows, const QueryItems& query) {
  const long offset = numberParam(query, "offset", 0);
  const long limit = numberParam(query, "limit", -1);
  Json out = Json::array();
  // An offset past the end gives an empty list, not an error.
  for (std::size_t i = static_cast<std::size_t>(offset); i < rows.size(); ++i) {
    if (limit >= 0 && static_cast<long>(out.size()) >= limit) break;
    out.push_back(rows[i]);
  }
  return out;
}

Json RestTables::singleRow(const Json& rows) {
  if (rows.size() != 1) {
    throw ErrorAnswer{406, "PGRST116", "Cannot coerce the result to a single JSON object",
                      "The result contains " + std::to_string(rows.size()) + " rows"};
  }
  return rows[0];
}

Json RestTables::answerRows(const std::string& table, const std::vector<Json>& rows, const QueryItems& query) const {
  const auto items = parseSelect(hasParam(query, "select") ? paramOf(query, "select") : "*");
  Json out = Json::array();
  for (const auto& row : rows) out.push_back(project(table, row, items));
  return out;
}

std::vector<std::string> RestTables::conflictColumns(const std::string& table, const QueryItems& query) const {
  // on_conflict replaces the primary key for this request. A table without a set key falls back to
  // "id".
  if (hasParam(query, "on_conflict")) return split(paramOf(query, "on_conflict"), ',');
  auto it = _primaryKeys.find(table);
  return it == _primaryKeys.end() ? std::vector<std::string>{"id"} : it->second;
}

// ---- keys ----

namespace {

// One cell as part of a key's text: equal cells (1 and 1.0 too) give equal
// texts.
void appendKeyCell(std::string& text, const Json& cell) {
  if (cell.is_number_float()) {
    const double value = cell.get<double>();
    if (value == static_cast<double>(static_cast<std::int64_t>(value)) && value > -9.2e18 && value < 9.2e18) {
      // 3.0 is written as "3", the same text as the integer 3, where dump() would write "3.0".
      text += std::to_string(static_cast<std::int64_t>(value));
      return;
    }
  }
  text += cell.dump();
}

// Strings keep their JSON quotes, so the text "1" and the number 1 are different keys. The
// separator can't occur inside a cell because dump() escapes control characters, so cells can't
// run together into another row's key.
std::string keyText(const Json& row, const std::vector<std::string>& columns) {
  std::string text;
  for (const auto& column : columns) {
    appendKeyCell(text, cellOf(row, column));
    text += '\x1f';
  }
  return text;
}

}  // namespace

const std::vector<Json>& RestTables::rows(const std::string& name) const {
  // Static, so that the reference returned for an unknown table stays valid. Unlike table(), this
  // neither creates the table nor drops its indexes.
  static const std::vector<Json> kNone;
  auto it = _tables.find(name);
  return it == _tables.end() ? kNone : it->second;
}

RestTables::KeyIndex& RestTables::keyIndex(const std::string& table, const std::vector<std::string>& columns) {
  KeyIndex& index = _indexes[table][columns];
  const auto& rows = _tables[table];
  // Fewer rows than were indexed means that rows were removed, so the stored positions no longer
  // hold and the index starts over.
  if (index.covered > rows.size()) index = KeyIndex();
  for (; index.covered < rows.size(); ++index.covered) {
    // emplace keeps the first row of a key. Keys a, b, a give a at 0 and b at 1, and the third row
    // only clears the flag. Just the rows added since the last call are read.
    if (!index.rows.emplace(keyText(rows[index.covered], columns), index.covered).second) index.unique = false;
  }
  return index;
}

void RestTables::keysChanged(const std::string& table, const std::vector<std::string>& changed) {
  auto indexes = _indexes.find(table);
  if (indexes == _indexes.end()) return;
  // Indexes on other columns stay correct, because changing a cell does not move its row.
  std::erase_if(indexes->second, [&](const auto& entry) {
    return std::any_of(entry.first.begin(), entry.first.end(), [&](const std::string& column) {
      return std::find(changed.begin(), changed.end(), column) != changed.end();
    });
  });
}

// ---- requests ----

RestAnswer RestTables::handle(const std::string& method, const std::string& table, const QueryItems& query,
                              const std::string& prefer, bool singleObject, const QByteArray& body) {
  // Past this check the table exists, so filtered() can use at() and the lookups below do not
  // create a table from a mistyped name.
  if (!hasTable(table)) {
    throw ErrorAnswer{404, "PGRST205", "Could not find the table 'public." + table + "' in the schema cache", ""};
  }
  const auto tokens = preferTokens(prefer);

  if (method == "GET") {
    const auto& rows = _tables[table];
    std::vector<Json> found;
    for (auto i : filtered(table, query)) found.push_back(rows[i]);
    // Paging comes before the single-row check, so a single-object request that matches three rows
    // succeeds with limit=1.
    Json answer = page(answerRows(table, found, query), query);
    return {200, singleObject ? singleRow(answer) : answer};
  }

  Json values;
  try {
    // An empty body counts as an object without cells: a POST then inserts one such row and a
    // PATCH changes no cell.
    values = body.isEmpty() ? Json::object() : Json::parse(body.begin(), body.end());
  } catch (const Json::exception& e) {
    throw ErrorAnswer{400, "PGRST102", std::string("Empty or invalid json: ") + e.what(), ""};
  }
  if (method == "PATCH") {
    if (!values.is_object()) throw ErrorAnswer{400, "PGRST102", "An object is expected for an update", ""};
    return update(table, values, query, tokens, singleObject);
  }
  if (method != "POST") throw ErrorAnswer{405, "PGRST117", "Unsupported HTTP method: " + method, ""};
  std::vector<Json> incoming;
  if (values.is_array()) {
    incoming.assign(values.begin(), values.end());
  } else {
    incoming.push_back(std::move(values));
  }
  return insert(table, std::move(incoming), query, tokens, singleObject);
}

std::vector<std::size_t> RestTables::rowsToUpdate(const std::string& table, const QueryItems& query) {
  // The empty query makes this the primary key, whatever on_conflict the request carries.
  const auto keyColumns = conflictColumns(table, QueryItems{});
  std::vector<std::string> operands(keyColumns.size());
  std::size_t named = 0;
  bool byKey = true;
  for (const auto& [column, condition] : query) {
    // An inner join of the select list filters rows too.
    if (column == "columns" || (column == "select" && condition.find("!inner") == std::string::npos)) continue;
    const auto key = std::find(keyColumns.begin(), keyColumns.end(), column);
    const auto slot = static_cast<std::size_t>(key - keyColumns.begin());
    // The index can stand in for the scan only when each key column has one eq filter and nothing
    // else narrows or orders the rows. Anything else, a second filter on a key column included,
    // goes to filtered().
    if (kReservedParams.contains(column) || key == keyColumns.end() || !condition.starts_with("eq.") ||
        !operands[slot].empty()) {
      byKey = false;
      break;
    }
    operands[slot] = condition.substr(3);
    ++named;
  }
  if (byKey && named == keyColumns.size()) {
    KeyIndex& index = keyIndex(table, keyColumns);
    // The key's cells as texts; a key of numbers is tried as numbers too.
    Json asTexts = Json::object();
    // The filter text does not tell the type of the stored cell: "eq.7" may mean the text "7" or
    // the number 7, which have different key texts. Both are looked up, and both may be found.
    Json asNumbers = Json::object();
    bool numbers = true;
    for (std::size_t i = 0; i < keyColumns.size(); ++i) {
      asTexts[keyColumns[i]] = operands[i];
      char* end = nullptr;
      const long long number = std::strtoll(operands[i].c_str(), &end, 10);
      numbers = numbers && !operands[i].empty() && *end == '\0';
      asNumbers[keyColumns[i]] = number;
    }
    const auto& rows = _tables[table];
    std::vector<std::size_t> found;
    for (const Json* key : {&asTexts, numbers ? &asNumbers : nullptr}) {
      // If a key occurs twice the index knows only its first row, and the update would miss the
      // others, so the full scan is used.
      if (!key || !index.unique) continue;
      auto hit = index.rows.find(keyText(*key, keyColumns));
      if (hit == index.rows.end() || std::find(found.begin(), found.end(), hit->second) != found.end()) continue;
      bool all = true;
      for (std::size_t i = 0; i < keyColumns.size(); ++i) {
        // The hit is checked with the comparison the scan uses, so both ways agree on what
        // matches.
        all = all && matches(cellOf(rows[hit->second], keyColumns[i]), "eq", operands[i]);
      }
      if (all) found.push_back(hit->second);
    }
    if (!found.empty()) {
      // Table order, as the scan would give it.
      std::sort(found.begin(), found.end());
      return found;
    }
  }
  // Not found by its key (or not asked by it): every row is looked at.
  return filtered(table, query);
}

RestAnswer RestTables::update(const std::string& table, const Json& values, const QueryItems& query,
                              const std::set<std::string>& tokens, bool singleObject) {
  const auto selected = rowsToUpdate(table, query);
  // A single-object write that touches other than one row is refused and
  // changes nothing, whatever it was to return.
  if (singleObject && selected.size() != 1) singleRow(Json(std::vector<Json>(selected.size())));
  auto& rows = _tables[table];
  std::vector<std::string> changed;
  for (const auto& [key, value] : values.items()) changed.push_back(key);
  std::vector<Json> written;
  for (auto i : selected) {
    for (const auto& [key, value] : values.items()) rows[i][key] = value;
    // Copied after the change, so the answer shows the new values.
    written.push_back(rows[i]);
  }
  if (!selected.empty()) keysChanged(table, changed);
  if (!tokens.contains("return=representation")) return {204, nullptr};
  Json answer = answerRows(table, written, query);
  return {200, singleObject ? singleRow(answer) : answer};
}

RestAnswer RestTables::insert(const std::string& table, std::vector<Json> incoming, const QueryItems& query,
                              const std::set<std::string>& tokens, bool singleObject) {
  if (hasParam(query, "columns")) {
    std::vector<std::string> columns;
    for (auto name : split(paramOf(query, "columns"), ',')) {
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
      columns.push_back(name);
    }
    for (auto& row : incoming) {
      Json kept = Json::object();
      // Cells not named in "columns" are dropped, and a named column that the row lacks is stored
      // as null.
      for (const auto& column : columns) kept[column] = cellOf(row, column);
      row = kept;
    }
  }
  for (auto& row : incoming) {
    if (!row.is_object()) throw ErrorAnswer{400, "PGRST102", "All object keys must match", ""};
    // An identity column the row leaves out is numbered by the table.
    if (auto identity = _identities.find(table);
        identity != _identities.end() && cellOf(row, identity->second.column).is_null()) {
      // An explicit null is numbered like a missing cell. A row that brings its own value leaves
      // the counter as it is. Numbers are given before the duplicate check, so a refused request
      // uses them up.
      row[identity->second.column] = ++identity->second.last;
    }
  }
  const bool merge = tokens.contains("resolution=merge-duplicates");
  const bool ignore = tokens.contains("resolution=ignore-duplicates");
  const auto keyColumns = conflictColumns(table, query);
  auto& rows = _tables[table];
  // Brought up to date with the table here and not extended while the request is checked. Rows
  // added by the request itself are therefore tracked apart, in a map of their own.
  const KeyIndex& index = keyIndex(table, keyColumns);

  // Checked before anything is written: one bad row refuses the request.
  // Each incoming row is added, merged into the row holding its key (one of
  // the table's, or one added before it), or left out.
  const std::size_t before = rows.size();
  std::unordered_map<std::string, std::size_t> added;
  // One entry per incoming row: empty to append it, a position to merge it into that row, or the
  // largest size_t to leave it out.
  std::vector<std::optional<std::size_t>> targets;
  std::size_t adding = 0;
  std::size_t writes = 0;
  for (const auto& row : incoming) {
    const std::string key = keyText(row, keyColumns);
    std::optional<std::size_t> existing;
    if (auto found = index.rows.find(key); found != index.rows.end()) {
      existing = found->second;
    } else if (auto fresh = added.find(key); fresh != added.end()) {
      existing = fresh->second;
    }
    if (!existing) {
      // Foretells where the row will land: with 3 rows in the table, the first new row gets 3 and
      // the next new one 4. The writing loop must append in this same order, or later merges would
      // hit the wrong row.
      added.emplace(key, before + adding++);
      targets.push_back(std::nullopt);
      ++writes;
    } else if (merge) {
      targets.push_back(existing);
      ++writes;
    } else if (ignore) {
      targets.push_back(std::size_t(-1));
    } else {
      std::string names;
      std::string values;
      for (const auto& c : keyColumns) {
        names += (names.empty() ? "" : ", ") + c;
        values += (values.empty() ? "" : ", ") + cellText(cellOf(row, c));
      }
      throw ErrorAnswer{409, "23505", "duplicate key value violates unique constraint \"" + table + "_pkey\"",
                        "Key (" + names + ")=(" + values + ") already exists."};
    }
  }
  // A single-object write that touches other than one row is refused and
  // changes nothing, whatever it was to return.
  if (singleObject && writes != 1) singleRow(Json(std::vector<Json>(writes)));

  std::vector<Json> written;
  std::vector<std::string> changed;
  for (std::size_t i = 0; i < incoming.size(); ++i) {
    if (!targets[i]) {
      rows.push_back(std::move(incoming[i]));
      // A copy, since a later push_back may move the rows and leave references to them dangling.
      written.push_back(rows.back());
    } else if (*targets[i] != std::size_t(-1)) {
      Json& target = rows[*targets[i]];
      for (const auto& [key, value] : incoming[i].items()) {
        // An upsert sends the key cells again with equal values. Skipping them keeps them out of
        // the changed columns, so an ordinary merge does not drop the index. Cells the incoming
        // row does not name keep their values.
        if (target.contains(key) && target[key] == value) continue;
        target[key] = value;
        changed.push_back(key);
      }
      written.push_back(target);
    }
  }
  // A merge that changed cells another key is made of.
  if (!changed.empty()) keysChanged(table, changed);

  if (!tokens.contains("return=representation")) return {201, nullptr};
  // Holds the appended and merged rows in the order they were sent; ignored duplicates are absent.
  Json answer = answerRows(table, written, query);
  return {201, singleObject ? singleRow(answer) : answer};
}

}  // namespace fake_backend
