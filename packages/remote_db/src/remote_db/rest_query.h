#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace remote_db {

using Json = nlohmann::ordered_json;
// Query parameters in the order they are sent, as plain (decoded) text.
using QueryParams = std::vector<std::pair<std::string, std::string>>;

class BackendClient;
struct Request;

// How `order` sorts one column.
struct OrderOptions {
  bool ascending = true;
  bool nullsFirst = false;
};

// A query on one table of the backend's REST interface, built by
// BackendClient::from and sent by execute, single or maybeSingle:
//
//   client.from("organization").select("*").in("id", {1, 2})
//       .order("id").offset(500).limit(500).execute();
//   client.from("machine_event").upsert(rows, "id", true).execute();
//
// Parameters go out in the order they are given. A query object may be sent
// more than once; sending copies what it needs, so a temporary query can be
// awaited safely.
class TableQuery {
 public:
  TableQuery(BackendClient& client, std::string table);

  // Columns to answer, with embedded related rows in the service's syntax
  // ("id, system_user:system_user_id(email, type)"); blanks outside quotes
  // are dropped. After a write it asks for the written rows back.
  TableQuery& select(std::string_view columns = "*");

  // Filters.
  TableQuery& eq(std::string_view column, const Json& value);
  TableQuery& in(std::string_view column, const std::vector<Json>& values);
  TableQuery& isNull(std::string_view column);

  TableQuery& order(std::string_view column, OrderOptions options = OrderOptions());
  TableQuery& offset(std::int64_t rows);
  TableQuery& limit(std::int64_t rows);

  // Writes: `values` is one object or an array of objects.
  TableQuery& insert(Json values);
  // Insert, or on a conflict in `onConflict` (columns, comma-separated; empty:
  // the primary key) merge into the existing row or leave it as it is.
  TableQuery& upsert(Json values, std::string_view onConflict = {}, bool ignoreDuplicates = false);
  // Sets the given columns on every row that the filters select.
  TableQuery& update(Json values);

  // Sends the query. Reads answer a JSON array; writes answer null, or the
  // written rows when `select` asked for them.
  QCoro::Task<Json> execute() const;
  // Asks for exactly one row as an object; zero or several rows are refused
  // by the service (406, "PGRST116").
  QCoro::Task<Json> single() const;
  // Zero rows answer nothing, one row answers it; several rows fail like
  // `single`.
  QCoro::Task<std::optional<Json>> maybeSingle() const;

  // The request this query sends.
  Request request() const;

 private:
  enum class Mode { read, insert, upsert, update };

  TableQuery& setParam(std::string key, std::string value);

  BackendClient* _client;
  std::string _table;
  Mode _mode = Mode::read;
  QueryParams _params;
  Json _body;
  std::vector<std::string> _prefer;
  bool _returnRows = false;
};

// A call of a remote procedure with named parameters (a JSON object), with
// optional offset/limit paging of a procedure that answers rows.
class RpcCall {
 public:
  RpcCall(BackendClient& client, std::string function, Json params);

  RpcCall& offset(std::int64_t rows);
  RpcCall& limit(std::int64_t rows);

  // The procedure's JSON answer.
  QCoro::Task<Json> execute() const;

  Request request() const;

 private:
  BackendClient* _client;
  std::string _function;
  Json _params;
  QueryParams _query;
};

// Text of one filter value: strings as they are, numbers and booleans in
// their JSON form, null as "null".
std::string filterValueText(const Json& value);

}  // namespace remote_db
