/*
 * Builds the two backend clients on first use and holds them as one pair until the process ends.
 * configure() can replace the setup up to that point; instance() and backendClient() run the same
 * build(), so either may be asked first. The setup supplies the documents folder, the seed
 * database and the backend settings, with platform, carried or resolved values where it leaves
 * them out. dispose() closes the client but leaves the pair in place, so isBuilt() stays true
 * afterwards.
 */
#include "services/quorvane_api_singleton.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>

#include <QStandardPaths>

#include "communication/bootloader/bundled_firmware.h"

namespace services {
namespace {

struct Built {
  // The backend-service client goes first: the backend client holds it.
  std::unique_ptr<remote_db::BackendClient> backend;
  std::unique_ptr<quorvane_api::QuorvaneClient> client;
};

QuorvaneApiSingleton::Setup& setup() {
  static QuorvaneApiSingleton::Setup value;
  return value;
}

// Reachable until the process ends (never destroyed: the database closes
// through dispose()).
Built*& built() {
  static Built* value = nullptr;
  return value;
}

}  // namespace

AssetsLoader::AssetsLoader(std::string asset, std::filesystem::path file)
    : _asset(std::move(asset)), _file(std::move(file)) {}

AssetsLoader AssetsLoader::carriedDatabase() {
  return AssetsLoader("assets/db/app.db", communication::carriedFilesRoot() / "db" / "app.db");
}

// Nothing here suspends, so the file is read in full on the calling thread. An empty file gives
// empty bytes, which is not the same answer as nullopt.
QCoro::Task<std::optional<local_db::Bytes>> AssetsLoader::loadBlobOrNull() const {
  try {
    std::ifstream in(_file, std::ios::binary);
    // Caught below, so a missing file becomes a console line and nullopt instead of an error for
    // the caller.
    if (!in) throw std::runtime_error("no such file: " + _file.string());
    local_db::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("read failed: " + _file.string());
    co_return bytes;
  } catch (const std::exception& e) {
    std::cout << "AssetsLoader: could not load " << _asset << ": " << e.what() << std::endl;
  }
  co_return std::nullopt;
}

FolderProvider platformDocumentsFolder() {
  return []() -> QCoro::Task<std::optional<std::string>> {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) co_return std::nullopt;
    co_return documents.toStdString();
  };
}

local_db::LocalDatabaseOptions brannocDatabaseOptions(FolderProvider documents, AssetsLoader seed) {
  local_db::LocalDatabaseOptions options;
  options.initialDatabase = [seed = std::move(seed)] { return seed.loadBlobOrNull(); };
  options.databaseName = "app.db";
  // `documents` is called before the coroutine first suspends and the capture is not read after
  // that. A folder of /home/a/Documents gives /home/a/Documents/Brannoc; no folder gives no
  // directory.
  options.databaseDirectory = [documents = std::move(documents)]() -> QCoro::Task<std::optional<std::string>> {
    auto asking = documents();
    const std::optional<std::string> folder = co_await std::move(asking);
    if (!folder) co_return std::nullopt;
    co_return *folder + "/Brannoc";
  };
  return options;
}

// Refused once the pair exists, because build() has already read the setup and a new one would
// have no effect.
void QuorvaneApiSingleton::configure(Setup value) {
  if (built()) throw std::logic_error("QuorvaneApiSingleton: configure after the backend client was built");
  setup() = std::move(value);
}

void QuorvaneApiSingleton::build() {
  Setup& s = setup();
  FolderProvider documents = s.documentsFolder ? s.documentsFolder : platformDocumentsFolder();
  AssetsLoader seed = s.seed ? *s.seed : AssetsLoader::carriedDatabase();
  // The pair stays local until both clients are made. If a constructor throws, built() is still
  // null and the next call builds again from the same setup, which is copied from here and not
  // moved.
  auto result = std::make_unique<Built>();
  // The service client exists (and is kept) before the backend client.
  result->backend = std::make_unique<remote_db::BackendClient>(
      s.backend ? *s.backend : remote_db::BackendConfig::resolved(), *s.client.clock, *s.client.timers,
      s.backendOptions, s.network);
  result->client = std::make_unique<quorvane_api::QuorvaneClient>(
      brannocDatabaseOptions(std::move(documents), std::move(seed)), *result->backend, s.client);
  built() = result.release();
}

quorvane_api::QuorvaneClient& QuorvaneApiSingleton::instance() {
  if (!built()) build();
  return *built()->client;
}

remote_db::BackendClient& QuorvaneApiSingleton::backendClient() {
  if (!built()) build();
  return *built()->backend;
}

bool QuorvaneApiSingleton::isBuilt() { return built() != nullptr; }

QCoro::Task<> QuorvaneApiSingleton::dispose() {
  // Closing must not be what builds the clients.
  if (!built()) co_return;
  auto disposing = built()->client->dispose();
  co_await std::move(disposing);
}

}  // namespace services
