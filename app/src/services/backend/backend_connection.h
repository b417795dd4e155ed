#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "local_db/local_database_options.h"
#include "quorvane_api/quorvane_client.h"
#include "remote_db/backend_client.h"
#include "remote_db/backend_config.h"

class QNetworkAccessManager;

namespace services {

// Loads the initial database carried with the program.
class AssetsLoader {
 public:
  // `asset` names the carried file in messages; `file` is where it lies.
  AssetsLoader(std::string asset, std::filesystem::path file);

  // The carried database under "db/app.db" of the carried files.
  static AssetsLoader carriedDatabase();

  // The file's bytes; on any failure prints "AssetsLoader: could not load
  // <asset>: <error>" to the console (not to the log) and gives none.
  QCoro::Task<std::optional<local_db::Bytes>> loadBlobOrNull() const;

  const std::string& asset() const { return _asset; }

 private:
  std::string _asset;
  std::filesystem::path _file;
};

// Gives a folder path, or none when the platform has none.
using FolderProvider = std::function<QCoro::Task<std::optional<std::string>>()>;

// The local database of the program: "app.db" in "Brannoc" under the folder
// `documents` gives (its path followed by "/Brannoc"), first filled from the
// carried database when the file does not exist yet.
local_db::LocalDatabaseOptions brannocDatabaseOptions(FolderProvider documents, AssetsLoader seed);

// The user's documents folder, from the platform.
FolderProvider platformDocumentsFolder();

// The program's one way to the backend: the backend client (QuorvaneClient)
// with its local database, and the client of the hosted backend service it
// talks through. Both are built together on the first call of client() or
// backend() and live as long as the connection; they are never rebuilt. The
// program has one, owned by its composition root. Everything on the event
// loop.
class BackendConnection {
 public:
  // What the two clients are built from; the defaults are the program's own.
  struct Setup {
    // None: the build's backend configuration.
    std::optional<remote_db::BackendConfig> backend;
    // None: the user's documents folder.
    FolderProvider documentsFolder;
    // None: the carried database.
    std::optional<AssetsLoader> seed;
    remote_db::BackendClient::Options backendOptions;
    quorvane_api::QuorvaneClientOptions client;
    // None: the backend client makes its own.
    QNetworkAccessManager* network = nullptr;
  };

  BackendConnection();
  explicit BackendConnection(Setup setup);
  ~BackendConnection();
  BackendConnection(const BackendConnection&) = delete;
  BackendConnection& operator=(const BackendConnection&) = delete;

  // Replaces the setup; only before the first build. Throws
  // std::logic_error afterwards.
  void configure(Setup setup);

  // The backend client, built on the first call.
  quorvane_api::QuorvaneClient& client();
  // The client of the hosted backend service that the backend client uses
  // (the error reporter, the version banner and the update download call it
  // directly); builds the backend client first when it does not exist yet.
  remote_db::BackendClient& backend();

  bool isBuilt() const { return _client != nullptr; }

  // Ends the backend client's work and closes its database, before the
  // database file is replaced or deleted. The objects stay and are not used
  // afterwards.
  QCoro::Task<> dispose();

  // Ends every backend request still waiting, and refuses new ones, as the
  // program ends: their callers resume now, while they are whole (see
  // remote_db::BackendClient::close). Nothing to do when never built.
  void close();
  // Ends the local database's work still under way as the program ends:
  // its results are delivered now, while whoever awaits them is whole, and
  // later statements fail at once (see local_db::AppDatabase::finishJobs).
  // Nothing to do when never built.
  void finishDatabaseJobs();

 private:
  void build();

  Setup _setup;
  // The backend-service client goes first: the backend client holds it.
  std::unique_ptr<remote_db::BackendClient> _backend;
  std::unique_ptr<quorvane_api::QuorvaneClient> _client;
};

}  // namespace services
