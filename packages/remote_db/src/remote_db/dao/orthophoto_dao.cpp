/*
 * Gives a map what it needs for orthophoto tiles: where they are, which areas and zoom levels have
 * them, and the headers for fetching them. The tile address is a storage path for authenticated
 * requests, so tilesUrl and tileHeaders are used together, while coverage is a table query of its
 * own.
 */
#include "remote_db/dao/orthophoto_dao.h"

#include "remote_db/backend_client.h"
#include "remote_db/json_fields.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace remote_db {

// The result has no slash at its end, because the tile path added to it starts with one.
std::string OrthophotoDao::tilesUrl(const BackendConfig& config) {
  return config.url() + "/storage/v1/object/authenticated/orthophoto";
}

std::string OrthophotoDao::tilesUrl() const { return tilesUrl(client().config()); }

QCoro::Task<std::vector<OrthophotoCoverage>> OrthophotoDao::coverage() {
  auto reading = client()
                     .from("orthophoto_coverage")
                     .select("west, south, east, north, min_zoom, max_zoom, captured_on")
                     .execute();
  const Json rows = co_await std::move(reading);
  co_return json_fields::listOf(rows, "the orthophoto coverage", [](const Json& row) {
    namespace f = json_fields;
    constexpr std::string_view what = "a coverage rectangle";
    return OrthophotoCoverage{.west = f::real(row, what, "west"),
                              .south = f::real(row, what, "south"),
                              .east = f::real(row, what, "east"),
                              .north = f::real(row, what, "north"),
                              .minZoom = f::strictInteger(row, what, "min_zoom"),
                              .maxZoom = f::strictInteger(row, what, "max_zoom"),
                              .capturedOn = f::dateTime(row, what, "captured_on")};
  });
}

std::optional<std::vector<std::pair<std::string, std::string>>> OrthophotoDao::tileHeaders() const {
  const auto& session = client().currentSession();
  // An empty token counts as no session, so no "Bearer " header goes out with nothing after it.
  if (!session || session->accessToken.empty()) return std::nullopt;
  // The strings are copies of the token held now; after a session change the headers have to be
  // asked for again.
  return std::vector<std::pair<std::string, std::string>>{{"apikey", client().config().key()},
                                                          {"Authorization", "Bearer " + session->accessToken}};
}

}  // namespace remote_db
