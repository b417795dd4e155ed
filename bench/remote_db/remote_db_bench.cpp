// Costs of the backend client: decoding a page of rows, the memory of
// decoding a 100 MB listing answer into rows, one request and answer over
// the loopback, and one record of the client log.
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <benchmark/benchmark.h>

#include "fake_backend/fake_backend.h"
#include "remote_db/backend_client.h"
#include "remote_db/client_logger.h"
#include "remote_db/dao/listing_decoder.h"
#include "remote_db/dao/remote_organization_dao.h"
#include "remote_db/json_fields.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace {

using remote_db::Json;

// A page of harvest-object rows as a listing procedure answers it.
QByteArray harvestObjectPage(int rows) {
  Json page = Json::array();
  for (int i = 0; i < rows; ++i) {
    page.push_back({{"harvest_object_id", i},
                    {"machine_id", 17},
                    {"object_key", 1000 + i},
                    {"object_name", "Avverkning Norra Skogen " + std::to_string(i)},
                    {"contract_number", "K-2025-" + std::to_string(i)},
                    {"object_user_id", "OBJ" + std::to_string(i)},
                    {"machine_name", "Ponsse Scorpion"},
                    {"machine_model", nullptr},
                    {"start_date", "2025-03-01T08:15:30.250Z"},
                    {"end_date", nullptr},
                    {"stem_count", 4321},
                    {"log_count", 12345},
                    {"latitude", 63.825847},
                    {"longitude", 20.263035}});
  }
  return QByteArray::fromStdString(page.dump());
}

void BM_ParseRowPage(benchmark::State& state) {
  const QByteArray body = harvestObjectPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Json rows = Json::parse(body.begin(), body.end());
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(state.iterations() * body.size());
  state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_ParseRowPage)->Arg(100)->Arg(900)->Unit(benchmark::kMicrosecond);

// Resets the peak resident size of this process to the current one.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// "VmHWM" or "VmRSS" of this process, in bytes.
double memoryBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024.0;
  }
  return 0;
}

// A listing answer of about `bytes` bytes: harvest-object rows, written
// row by row (a tree of it would cost more than what is measured).
QByteArray harvestObjectListing(std::size_t bytes) {
  std::string text = "[";
  text.reserve(bytes + 1024);
  for (int i = 0; text.size() < bytes; ++i) {
    if (i > 0) text += ',';
    text += Json{{"harvest_object_id", i},
                 {"machine_id", 17},
                 {"object_key", 1000 + i},
                 {"object_name", "Avverkning Norra Skogen " + std::to_string(i)},
                 {"contract_number", "K-2025-" + std::to_string(i)},
                 {"object_user_id", "OBJ" + std::to_string(i)},
                 {"machine_name", "Ponsse Scorpion"},
                 {"machine_model", nullptr},
                 {"start_date", "2025-03-01T08:15:30.250Z"},
                 {"end_date", nullptr},
                 {"stem_count", 4321},
                 {"log_count", 12345},
                 {"latitude", 63.825847},
                 {"longitude", 20.263035}}
                .dump();
  }
  text += ']';
  return QByteArray::fromStdString(text);
}

// The memory of turning a 100 MB listing answer into rows, beyond the
// answer's own bytes (which the caller holds either way): arg 0 decodes the
// whole tree first and reads the rows from it, arg 1 reads the rows element
// by element as the listing does. Counters: the peak resident growth in MB,
// and that peak with the answer over the answer's size (the goal is below
// 2.5).
void BM_ListingMemory(benchmark::State& state) {
  const bool elementWise = state.range(0) == 1;
  state.SetLabel(elementWise ? "element by element" : "whole tree");
  const QByteArray body = harvestObjectListing(std::size_t{100} * 1000 * 1000);
  const std::string subject = "the answer to POST /rest/v1/rpc/list_org_harvest_objects";
  const std::string what = "list_org_harvest_objects: the answer";
  double peak = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const double before = memoryBytes("VmRSS");
    resetPeakMemory();
    {
      std::vector<remote_db::OrgHarvestObjectRow> decoded;
      if (elementWise) {
        decoded = remote_db::decodeListing<remote_db::OrgHarvestObjectRow>(body, subject, what);
      } else {
        const Json page = remote_db::BackendClient::parseJson(body, "POST /rest/v1/rpc/list_org_harvest_objects");
        decoded = remote_db::json_fields::listOf(page, what, remote_db::OrgHarvestObjectRow::fromJson);
      }
      rows = decoded.size();
      benchmark::DoNotOptimize(decoded);
    }
    peak = std::max(peak, memoryBytes("VmHWM") - before);
  }
  const double answer = static_cast<double>(body.size());
  state.counters["answer_MB"] = answer / 1e6;
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_growth_MB"] = peak / 1e6;
  state.counters["peak_with_answer_x"] = (peak + answer) / answer;
}
BENCHMARK(BM_ListingMemory)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_RequestRoundTrip(benchmark::State& state) {
  fake_backend::FakeBackend fake;
  fake.table("system_user").push_back({{"id", "u1"}, {"email", "m1@machine.local"}, {"type", "harvester"}});
  fake.start();
  QNetworkAccessManager network;
  network.setProxy(QNetworkProxy::NoProxy);
  remote_db::BackendClient client(remote_db::BackendConfig(fake.url(), fake.key()), foundation::Clock::system(),
                                  remote_db::BackendClient::Options(), &network);
  for (auto _ : state) {
    Json row = testing_support::runTask(client.from("system_user").select("*").eq("id", "u1").limit(1).single());
    benchmark::DoNotOptimize(row);
    fake.clearRequests();
  }
}
BENCHMARK(BM_RequestRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_ClientLogRecord(benchmark::State& state) {
  testing_support::TempDir dir;
  foundation::Logger logger(std::make_unique<remote_db::PlatformLogOutput>(
                                dir.path() / "logs", [](const std::string&) {}),
                            [](const std::string&) {});
  for (auto _ : state) logger.i("ForwardingFeature: drained 3 rows of the outbox");
}
BENCHMARK(BM_ClientLogRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
