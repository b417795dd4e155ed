/*
 * Prepares the local database's options and builds the two backend clients as a pair, on first
 * use. client() and backend() both run build() when needed, which fills the unset parts of the
 * setup with defaults; after that configure() throws. The database options carry functions, so the
 * folder is asked for and the seed file read when those are called, not during the build. At the
 * end of the program, dispose(), close() and finishDatabaseJobs() leave an unbuilt connection
 * unbuilt.
 */
#include "services/backend/backend_connection.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>

#include <QStandardPaths>

#include "communication/bootloader/bundled_firmware.h"

namespace services {
AssetsLoader::AssetsLoader(std::string asset, std::filesystem::path file)
    : _asset(std::move(asset)), _file(std::move(file)) {}

AssetsLoader AssetsLoader::carriedDatabase() {
  return AssetsLoader("assets/db/app.db", communication::carriedFilesRoot() / "db" / "app.db");
}

QCoro::Task<std::optional<local_db::Bytes>> AssetsLoader::loadBlobOrNull() const {
  try {
    std::ifstream in(_file, std::ios::binary);
    if (!in) throw std::runtime_error("no such file: " + _file.string());
    // The extra parentheses stop this from being parsed as a function declaration. An empty file
    // gives empty bytes, not none.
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
  options.databaseDirectory = [documents = std::move(documents)]() -> QCoro::Task<std::optional<std::string>> {
    auto asking = documents();
    const std::optional<std::string> folder = co_await std::move(asking);
    if (!folder) co_return std::nullopt;
    // A folder of "/home/u/Documents" gives "/home/u/Documents/Brannoc"; without a folder the
    // answer stays none.
    co_return *folder + "/Brannoc";
  };
  return options;
}

BackendConnection::BackendConnection() = default;

BackendConnection::BackendConnection(Setup setup) : _setup(std::move(setup)) {}

BackendConnection::~BackendConnection() {
  // The backend client holds the service client: it goes first.
  _client.reset();
  _backend.reset();
}

void BackendConnection::configure(Setup setup) {
  if (isBuilt()) throw std::logic_error("BackendConnection: configure after the backend client was built");
  _setup = std::move(setup);
}

void BackendConnection::build() {
  Setup& s = _setup;
  FolderProvider documents = s.documentsFolder ? s.documentsFolder : platformDocumentsFolder();
  AssetsLoader seed = s.seed ? *s.seed : AssetsLoader::carriedDatabase();
  // The service client exists (and is kept) before the backend client.
  _backend = std::make_unique<remote_db::BackendClient>(
      s.backend ? *s.backend : remote_db::BackendConfig::resolved(), *s.client.clock, *s.client.timers,
      s.backendOptions, s.network);
  // Set last, since isBuilt() looks at _client alone: if this construction throws, the next call
  // builds both again, from a setup that build() copied and did not move from.
  _client = std::make_unique<quorvane_api::QuorvaneClient>(
      brannocDatabaseOptions(std::move(documents), std::move(seed)), *_backend, s.client);
}

quorvane_api::QuorvaneClient& BackendConnection::client() {
  if (!isBuilt()) build();
  return *_client;
}

remote_db::BackendClient& BackendConnection::backend() {
  if (!isBuilt()) build();
  return *_backend;
}

void BackendConnection::close() {
  if (_backend) _backend->close();
}

void BackendConnection::finishDatabaseJobs() {
  if (_client) _client->localDatabase().database().finishJobs();
}

QCoro::Task<> BackendConnection::dispose() {
  if (!isBuilt()) co_return;
  // The client object stays after this, so isBuilt() remains true and a later client() returns the
  // disposed one, not a new one.
  auto disposing = _client->dispose();
  co_await std::move(disposing);
}

}  // namespace services
