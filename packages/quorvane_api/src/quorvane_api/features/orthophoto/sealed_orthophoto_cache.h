#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "foundation/data_protection.h"
#include "remote_db/dao/orthophoto_dao.h"

namespace quorvane_api {

// The orthophoto tiles and coverage list that the machine fetched, kept on
// disk only in sealed form, readable for the same user of this computer and
// the same machine account alone.
//
// Files in the cache folder:
// - "key": the cache key (32 random bytes), sealed for the purpose "<key
//   entropy text><user id>";
// - "coverage": the compact JSON array of the last coverage list, sealed
//   for the purpose "<key bytes>coverage";
// - "tiles/<z>/<x>/<y>": one tile as fetched, sealed for the purpose
//   "<key bytes>tile <z>/<x>/<y>".
// So a file opens only for the same user, the same machine account (through
// the key) and the same name (a tile moved elsewhere does not open). A
// sealed file that does not open is deleted and reads as missing; a key
// file that does not open (another account, another user, damage) makes the
// whole cache start over. Files are written to "<target>.<n>.part" and
// renamed over the target, so a target holds a complete file or nothing.
//
// Sealing, opening and the file work run on short-lived worker threads
// (only plain bytes cross); the held key and the write counter live on the
// calling thread. The key of a user is opened or made once and shared by
// every request that needs it meanwhile.
class SealedOrthophotoCache {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using DirectoryFunction = std::function<QCoro::Task<std::filesystem::path>()>;
  using Coverage = std::vector<remote_db::OrthophotoCoverage>;

  // The default fixed text in front of the user id in the key's purpose. A
  // cache sealed with one text does not open with another (it then starts
  // afresh).
  static constexpr const char* kDefaultKeyEntropy = "brannoc orthophoto map key ";

  SealedOrthophotoCache(DirectoryFunction directory, foundation::DataProtection& protection,
                        std::string keyEntropy = kDefaultKeyEntropy);

  // The folder "<database folder>/orthophoto-<backend host>" (the database
  // folder "./database" when none is given).
  static DirectoryFunction folderBesideDatabase(
      std::function<QCoro::Task<std::optional<std::string>>()> databaseDirectory, std::string backendHost);

  // The kept coverage list of the user, or none.
  QCoro::Task<std::optional<Coverage>> readCoverage(std::string userId);
  // Keeps the list; drops every kept tile when a rectangle kept before is
  // not in the new list (added rectangles keep the tiles).
  QCoro::Task<> writeCoverage(std::string userId, Coverage coverage);
  QCoro::Task<std::optional<QByteArray>> readTile(std::string userId, int z, int x, int y);
  QCoro::Task<> writeTile(std::string userId, int z, int x, int y, QByteArray bytes);
  // Forgets the held key and deletes every file.
  QCoro::Task<> clear();

 private:
  using KeyOutcome = foundation::detail::TaskOutcome<Bytes>;

  QCoro::Task<Bytes> keyFor(std::string userId);
  QCoro::Task<Bytes> openOrCreateKey(std::string userId);
  // "<target>.<n>.part", the counter then counts on.
  std::filesystem::path partFileFor(const std::filesystem::path& target);

  DirectoryFunction _directory;
  foundation::DataProtection& _protection;
  std::string _keyEntropy;
  std::optional<std::string> _keyOwner;
  std::shared_ptr<KeyOutcome> _key;
  std::uint64_t _writeCounter = 0;
};

}  // namespace quorvane_api
