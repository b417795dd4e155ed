#include "remote_db/dao/orthophoto_dao.h"

#include "remote_db/backend_client.h"
#include "remote_db/dao/wire_values.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace remote_db {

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
  co_return wire::listOf(rows, "the orthophoto coverage", [](const Json& row) {
    wire::requireObject(row, "a coverage rectangle");
    return OrthophotoCoverage{.west = wire::real(row, "west"),
                              .south = wire::real(row, "south"),
                              .east = wire::real(row, "east"),
                              .north = wire::real(row, "north"),
                              .minZoom = wire::strictInteger(row, "min_zoom"),
                              .maxZoom = wire::strictInteger(row, "max_zoom"),
                              .capturedOn = wire::dateTime(row, "captured_on")};
  });
}

std::optional<std::vector<std::pair<std::string, std::string>>> OrthophotoDao::tileHeaders() const {
  const auto& session = client().currentSession();
  if (!session || session->accessToken.empty()) return std::nullopt;
  return std::vector<std::pair<std::string, std::string>>{{"apikey", client().config().key()},
                                                          {"Authorization", "Bearer " + session->accessToken}};
}

}  // namespace remote_db
