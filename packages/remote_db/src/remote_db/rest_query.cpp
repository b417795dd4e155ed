/*
 * Turns chained calls into REST requests and sends them through the BackendClient. The builder
 * methods only collect parameters, body and preferences; request makes a fresh Request from them,
 * and the sending methods pass that to the client. The order of calls matters for writes: select
 * asks for the written rows only when insert, upsert or update came before it. The client is held
 * as a plain pointer and must live as long as the query is used.
 */
#include "remote_db/rest_query.h"

#include <algorithm>
#include <cctype>

#include "remote_db/backend_client.h"

namespace remote_db {
namespace {

constexpr const char* kSingleObject = "application/vnd.pgrst.object+json";

// Blanks outside double quotes carry no meaning in a select list.
std::string compactSelect(std::string_view columns) {
  std::string text;
  bool quoted = false;
  for (char c : columns) {
    // The state flips before the blank test, so blanks between quotes survive: 'id, "first name"'
    // becomes 'id,"first name"'.
    if (c == '"') quoted = !quoted;
    // The cast is needed because isspace is undefined for negative char values, which bytes of
    // non-ASCII text can be.
    if (!quoted && std::isspace(static_cast<unsigned char>(c))) continue;
    text += c;
  }
  return text;
}

// A value inside in.(...): numbers, booleans and null as they are, texts
// always in double quotes (so an empty text or one holding the list syntax
// stays one value), with '"' and '\' escaped.
std::string listItemText(const Json& value) {
  std::string text = filterValueText(value);
  // Only texts are quoted, so the number 1 goes out as 1 and the text 1 as "1".
  if (!value.is_string()) return text;
  std::string quoted = "\"";
  // For example a"b,c becomes "a\"b,c", and its comma no longer splits the list.
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The "columns" parameter of a bulk write: every key of every row, in order
// of first appearance, each in double quotes. An empty list of rows sends
// no "columns" at all rather than an empty one.
std::string columnsOf(const Json& rows) {
  // Rows may have different keys: {"id":1,"a":2} and {"id":3,"b":4} give "id","a","b". A vector
  // with a linear search keeps the order of first appearance, which a set would lose.
  std::vector<std::string> names;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    for (const auto& [key, _] : row.items()) {
      if (std::find(names.begin(), names.end(), key) == names.end()) names.push_back(key);
    }
  }
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "\"" : ",\"") + name + "\"";
  return text;
}

QCoro::Task<std::optional<Json>> sendForOneRowOrNone(BackendClient* client, Request request) {
  // Taken before the request is moved away below, since the error message needs it.
  const std::string what = request.label();
  // Parameters are taken by value: the coroutine must not refer to the
  // query object that made the request.
  auto reading = client->sendForJson(std::move(request));
  Json rows = co_await std::move(reading);
  if (!rows.is_array()) throw ResponseFormatError("the answer to " + what + " is not a list of rows");
  // The request asked for a plain list, so no row is a normal answer here and not an error of the
  // service.
  if (rows.empty()) co_return std::nullopt;
  // The service does not refuse several rows in this form, so the error that single would bring is
  // built here.
  if (rows.size() > 1) {
    throw BackendError(BackendService::rest, 406, "PGRST116",
                       "Cannot coerce the result to a single JSON object (" + std::to_string(rows.size()) + " rows)");
  }
  co_return std::move(rows[0]);
}

}  // namespace

std::string filterValueText(const Json& value) {
  // dump would wrap a text in quotes and escape it, which would make the quotes part of the filter
  // value.
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// ---- TableQuery ----

TableQuery::TableQuery(BackendClient& client, std::string table) : _client(&client), _table(std::move(table)) {}

TableQuery& TableQuery::setParam(std::string key, std::string value) {
  // A parameter set again keeps its first position and takes the new value, so a second limit
  // replaces the first.
  auto it = std::find_if(_params.begin(), _params.end(), [&](const auto& p) { return p.first == key; });
  if (it != _params.end()) {
    it->second = std::move(value);
  } else {
    _params.emplace_back(std::move(key), std::move(value));
  }
  return *this;
}

TableQuery& TableQuery::select(std::string_view columns) {
  if (_mode != Mode::read) _returnRows = true;
  return setParam("select", compactSelect(columns));
}

TableQuery& TableQuery::eq(std::string_view column, const Json& value) {
  // Appended rather than set through setParam, so that two filters on the same column are both
  // sent.
  _params.emplace_back(std::string(column), "eq." + filterValueText(value));
  return *this;
}

TableQuery& TableQuery::in(std::string_view column, const std::vector<Json>& values) {
  // The values 1 and "a" give in.(1,"a"); no values give in.().
  std::string list;
  for (const auto& value : values) {
    if (!list.empty()) list += ',';
    list += listItemText(value);
  }
  _params.emplace_back(std::string(column), "in.(" + list + ")");
  return *this;
}

TableQuery& TableQuery::isNull(std::string_view column) {
  _params.emplace_back(std::string(column), "is.null");
  return *this;
}

TableQuery& TableQuery::order(std::string_view column, OrderOptions options) {
  std::string term = std::string(column) + (options.ascending ? ".asc" : ".desc") +
                     (options.nullsFirst ? ".nullsfirst" : ".nullslast");
  // Repeated calls extend one parameter, and the earlier column sorts first: name and then id
  // descending give name.asc.nullslast,id.desc.nullslast.
  auto it = std::find_if(_params.begin(), _params.end(), [](const auto& p) { return p.first == "order"; });
  if (it != _params.end()) {
    it->second += "," + term;
    return *this;
  }
  return setParam("order", term);
}

TableQuery& TableQuery::offset(std::int64_t rows) { return setParam("offset", std::to_string(rows)); }

TableQuery& TableQuery::limit(std::int64_t rows) { return setParam("limit", std::to_string(rows)); }

TableQuery& TableQuery::insert(Json values) {
  _mode = Mode::insert;
  // Only a list of rows needs the column names, as its rows may differ in keys. They must be
  // gathered before values is moved into the body.
  if (values.is_array() && !values.empty()) setParam("columns", columnsOf(values));
  _body = std::move(values);
  return *this;
}

TableQuery& TableQuery::upsert(Json values, std::string_view onConflict, bool ignoreDuplicates) {
  _mode = Mode::upsert;
  // Kept apart from the return preference, because select may still follow; request joins them.
  _prefer.push_back(ignoreDuplicates ? "resolution=ignore-duplicates" : "resolution=merge-duplicates");
  if (!onConflict.empty()) setParam("on_conflict", std::string(onConflict));
  if (values.is_array() && !values.empty()) setParam("columns", columnsOf(values));
  _body = std::move(values);
  return *this;
}

TableQuery& TableQuery::update(Json values) {
  // The rows to change come only from the filters in the chain; request adds none of its own.
  _mode = Mode::update;
  _body = std::move(values);
  return *this;
}

Request TableQuery::request() const {
  Request request;
  request.path = "/rest/v1/" + _table;
  request.query = _params;
  if (_mode == Mode::read) {
    // The default goes into the copy and not into _params, so the query stays as built and can be
    // sent again or still get a select.
    if (std::none_of(_params.begin(), _params.end(), [](const auto& p) { return p.first == "select"; })) {
      request.query.insert(request.query.begin(), {"select", "*"});
    }
    return request;
  }
  request.method = _mode == Mode::update ? "PATCH" : "POST";
  // dump throws when a text in the body is not valid UTF-8, so such a write fails before anything
  // is sent.
  request.body = QByteArray::fromStdString(_body.dump());
  request.headers.emplace_back("Content-Type", "application/json");
  std::vector<std::string> prefer = _prefer;
  if (_returnRows) prefer.push_back("return=representation");
  if (!prefer.empty()) {
    std::string text;
    // All preferences share one header, for example "resolution=merge-duplicates,
    // return=representation".
    for (const auto& p : prefer) text += (text.empty() ? "" : ", ") + p;
    request.headers.emplace_back("Prefer", text);
  }
  return request;
}

// Not a coroutine itself: the request is built before this returns, so nothing has to be read from
// the query later.
QCoro::Task<Json> TableQuery::execute() const { return _client->sendForJson(request()); }

QCoro::Task<Json> TableQuery::single() const {
  Request request = this->request();
  // This header makes the service answer an object instead of a list and refuse any other number
  // of rows than one.
  request.headers.emplace_back("Accept", kSingleObject);
  return _client->sendForJson(std::move(request));
}

QCoro::Task<std::optional<Json>> TableQuery::maybeSingle() const { return sendForOneRowOrNone(_client, request()); }

// ---- RpcCall ----

RpcCall::RpcCall(BackendClient& client, std::string function, Json params)
    : _client(&client), _function(std::move(function)), _params(std::move(params)) {}

RpcCall& RpcCall::offset(std::int64_t rows) {
  _query.emplace_back("offset", std::to_string(rows));
  return *this;
}

RpcCall& RpcCall::limit(std::int64_t rows) {
  _query.emplace_back("limit", std::to_string(rows));
  return *this;
}

Request RpcCall::request() const {
  Request request;
  request.method = "POST";
  request.path = "/rest/v1/rpc/" + _function;
  // Paging travels in the query string, because the body holds just the arguments of the
  // procedure.
  request.query = _query;
  request.body = QByteArray::fromStdString(_params.dump());
  request.headers.emplace_back("Content-Type", "application/json");
  return request;
}

QCoro::Task<Json> RpcCall::execute() const { return _client->sendForJson(request()); }

}  // namespace remote_db
