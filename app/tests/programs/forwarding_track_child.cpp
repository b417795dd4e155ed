// Follows a new forwarder load in the database folder given as the first
// argument and moves the machine 5 m a second, writing "load <id>" and then
// "accepted <count> <latitude> <longitude>" for every point the track took,
// until it is killed. The backend is out of reach (a closed local port).

#include <cstdio>
#include <filesystem>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTimer>

#include "foundation/async.h"
#include "foundation/data_protection.h"
#include "quorvane_api/quorvane_client.h"
#include "remote_db/backend_client.h"
#include "services/gps/device_position.h"
#include "services/forwarding/forwarding_service.h"

namespace {

// The references point to objects in main, which outlive this coroutine because main stays in the
// event loop.
QCoro::Task<> follow(quorvane_api::QuorvaneClient& client, services::DevicePosition& position,
                     services::ForwardingService& service) {
  auto starting = client.forwarding.startLoad({"product:3:1"}, 1, std::nullopt, 9);
  const auto load = co_await std::move(starting);
  std::printf("load %s\n", load.id.c_str());
  // Output to a pipe is held in a buffer, and a killed process never writes it out, so each line
  // is flushed at once.
  std::fflush(stdout);
  // Connected before start(), so the first accepted point is not missed.
  QObject::connect(&service, &services::ForwardingService::trackPointsChanged, [](const services::TrackPoints& points) {
    if (points.empty()) return;
    std::printf("accepted %zu %.9f %.9f\n", points.size(), points.back().latitude, points.back().longitude);
    std::fflush(stdout);
  });
  service.start();
  // The timer goes on ticking after this coroutine has ended, so it lives on the heap and belongs
  // to the service, which deletes it.
  auto* timer = new QTimer(&service);
  int step = 0;
  // step is copied into the lambda, which counts on in its own copy from tick to tick; position is
  // the object in main.
  QObject::connect(timer, &QTimer::timeout, [&position, step]() mutable {
    shared_kernel::Position p;
    p.latitude = 62.0;
    // A degree of longitude is about 111.3 km times cos 62°, or 52 km, so 0.0001 degrees is about
    // 5.2 m.
    p.longitude = 17.0 + 0.0001 * step++;  // about 5 m
    p.timeStampInUtc = shared_kernel::DateTime::nowUtc();
    position.set(p);
  });
  timer->start(1000);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  const std::filesystem::path folder = argv[1];
  QNetworkAccessManager network;
  // Requests go straight to the local address, whatever proxy the system has set.
  network.setProxy(QNetworkProxy::NoProxy);
  remote_db::BackendClient backend(remote_db::BackendConfig("http://127.0.0.1:9", "key"),
                                   foundation::Clock::system(), remote_db::BackendClient::Options(), &network);
  // The key lies below the given folder, so the database and its key stay together.
  foundation::KeyFileDataProtection protection(folder / "keys" / "data-protection.key");
  local_db::LocalDatabaseOptions options;
  options.databaseDirectory = [folder]() -> QCoro::Task<std::optional<std::string>> { co_return folder.string(); };
  quorvane_api::QuorvaneClientOptions settings;
  // The client gets a pointer, so protection is declared before it and is destroyed after it.
  settings.dataProtection = &protection;
  quorvane_api::QuorvaneClient client(std::move(options), backend, settings);
  services::DevicePosition position;
  services::ForwardingService service({client.forwarding, client.assortmentGroups, client.organization,
                                       client.controlMeasurement},
                                      position, foundation::Clock::system(), foundation::TimerFactory::system(),
                                      [folder] { return std::optional(folder); });
  foundation::startDetached(follow(client, position, service), "forwarding child");
  return app.exec();
}
