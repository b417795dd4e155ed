#pragma once

// A forwarding service over the real backend client (database file, fake
// backend with the forwarding procedures), a device position fed by the
// test and the manual clock. Harvest object 1 is machine object 3:12 with
// product 1 "Timmer" in two stems at the origin (pile A) and product 2
// "Massa" in two stems 40 m north (pile B), two logs a stem.

#include <memory>

#include <QCoreApplication>

#include "../../../../packages/quorvane_api/tests/forwarding_backend.h"
#include "forwarding_fixture.h"
#include "services/gps/device_position.h"
#include "services/forwarding/forwarding_backend.h"
#include "services/forwarding/forwarding_service.h"
#include "stem_builder.h"
#include "testing/log_capture.h"

namespace forwarding_test {

inline const char* const kTimmer = "product:3:1";
inline const char* const kMassa = "product:3:2";

class ServiceTest : public MirrorTest {
 protected:
  ServiceTest() {
    quorvane_api_test::installForwardingProcedures(fake, "2025-03-01T07:00:00Z");
    for (const char* table : {"landing", "forwarder_load", "forwarder_load_log", "forwarder_load_drop",
                              "assortment_group", "assortment_group_product", "harvest_object_unique_printer_mark"}) {
      fake.table(table);
    }
    fake.onRpc("create_printer_marking", [](const fake_backend::RpcRequest&) { return fake_backend::Json("stored"); });
    addAccount();
    signIn();
    addMachineObject(3, 12, 1);
    addProduct(3, 1, "Timmer");
    addProduct(3, 2, "Massa");
    const auto b = offset(kOrigin, 40, 0);
    addStem(3, 12, 1, kOrigin.latitude, kOrigin.longitude, {{1, 1}, {2, 1}}, "2025-03-01T07:00:00.000Z");
    addStem(3, 12, 2, kOrigin.latitude, kOrigin.longitude, {{1, 1}, {2, 1}}, "2025-03-01T07:01:00.000Z");
    addStem(3, 12, 3, b.latitude, b.longitude, {{1, 2}, {2, 2}}, "2025-03-01T07:05:00.000Z");
    addStem(3, 12, 4, b.latitude, b.longitude, {{1, 2}, {2, 2}}, "2025-03-01T07:06:00.000Z");
  }

  // Uploads under way end before the backend client goes, and the client is
  // disposed of while the captured log still stands: reads that a card or the
  // service started may end during the disposal and log on their way out.
  ~ServiceTest() override {
    if (service) waitFor([&] { return service->drainsUnderWay() == 0; });
    service.reset();
    if (client) run(client->dispose());
    client.reset();
  }

  void startService() {
    service = std::make_unique<services::ForwardingService>(
        services::ForwardingService::Features{client->forwarding, client->assortmentGroups, client->organization,
                                              client->controlMeasurement},
        position, clock, clock, [folder = dir.path()] { return std::optional(folder); }, &logs.logger());
    service->start();
  }

  quorvane_api::ForwarderLoad startLoad(std::vector<std::string> keys, std::int64_t object = 1) {
    return run(client->forwarding.startLoad(std::move(keys), object, std::nullopt, 9));
  }

  // Waits until the service publishes progress of `loadId`.
  bool followed(const std::string& loadId) {
    return waitFor([&] { return service->progress() && service->progress()->load.id == loadId; });
  }

  // One fix a second at `at` for `seconds` seconds.
  void standAt(const shared_kernel::LatLng& at, int seconds) {
    for (int i = 0; i < seconds; ++i) fix(at);
  }
  void fix(const shared_kernel::LatLng& at) {
    clock.advance(std::chrono::seconds(1));
    shared_kernel::Position p;
    p.latitude = at.latitude;
    p.longitude = at.longitude;
    p.timeStampInUtc = clock.nowUtc();
    position.set(p);
    QCoreApplication::processEvents();
  }

  std::int64_t logsOf(const std::string& key) {
    if (!service->progress()) return -1;
    for (const auto& entry : service->progress()->assortments) {
      if (entry.key == key) return entry.logCount;
    }
    return -1;
  }

  static local_db::LogRef ref(std::int64_t stem, std::int64_t log) { return {log, 3, 12, stem}; }

  // Logs of another load on the backend.
  void claimedElsewhere(std::int64_t object, std::vector<local_db::LogRef> refs) {
    fake.table("forwarder_load").push_back({{"id", "other"}, {"harvest_object_id", object}});
    for (const auto& r : refs) {
      fake.table("forwarder_load_log")
          .push_back({{"machine_id", r.machineId},
                      {"object_key", r.objectKey},
                      {"stem_number", r.stemNumber},
                      {"log_key", r.logKey},
                      {"forwarder_load_id", "other"}});
    }
  }

  services::DevicePosition position;
  testing_support::LogCapture logs;
  std::unique_ptr<services::ForwardingService> service;
};

}  // namespace forwarding_test
