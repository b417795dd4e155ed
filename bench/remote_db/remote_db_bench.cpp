// Costs of the backend client: decoding a page of rows, one request and
// answer over the loopback, and one record of the client log.
#include <filesystem>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <benchmark/benchmark.h>

#include "fake_backend/fake_backend.h"
#include "remote_db/backend_client.h"
#include "remote_db/client_logger.h"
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
