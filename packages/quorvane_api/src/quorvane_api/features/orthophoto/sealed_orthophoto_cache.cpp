/*
 * Keeps one user's coverage list and map tiles on disk, sealed with DataProtection, in the folder
 * that _directory gives. A random key, itself sealed for the user, goes into the purpose of the
 * coverage and tile files, which ties them to it. Reads and writes first get that key through
 * keyFor, then the folder, then do their file work on a worker; writes go to a part file that is
 * renamed over the target. Files that no longer open are deleted and read as none, while file
 * errors are thrown to the caller.
 */
#include "quorvane_api/features/orthophoto/sealed_orthophoto_cache.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <type_traits>

#include <QRandomGenerator>
#include <nlohmann/json.hpp>
#include <qcoro/qcorosignal.h>

#include "foundation/worker.h"

// Every co_await here awaits a named task, never a temporary expression:
// GCC 12 can destroy temporaries of a co_await operand twice.

namespace quorvane_api {
namespace fs = std::filesystem;

namespace {

using Bytes = SealedOrthophotoCache::Bytes;
using remote_db::OrthophotoCoverage;
using OrderedJson = nlohmann::ordered_json;

constexpr std::size_t kKeySize = 32;
// Sealed files larger than this are not read (a tile is tens of kilobytes).
constexpr std::uintmax_t kMaxFileBytes = 64u * 1024 * 1024;

// The key is the leading part of the purpose, not a cipher key handed to protect(). Its fixed size
// makes a separator unnecessary: for "tile 12/2200/1343" the purpose is 32 key bytes and 17 of
// text, 49 in all.
std::string purposeOf(const Bytes& key, std::string_view name) {
  std::string purpose(key.begin(), key.end());
  purpose += name;
  return purpose;
}

std::string tileName(int z, int x, int y) {
  return "tile " + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y);
}

fs::path tilePath(const fs::path& folder, int z, int x, int y) {
  return folder / "tiles" / std::to_string(z) / std::to_string(x) / std::to_string(y);
}

// The file's bytes, none when it does not exist.
std::optional<Bytes> readFile(const fs::path& file) {
  std::error_code error;
  // A path that is missing or not a regular file is none. The errors below are thrown outside
  // openFile's try block, so a file that cannot be read stays on disk.
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  const auto size = fs::file_size(file, error);
  if (error) throw std::runtime_error("cannot read " + file.string() + ": " + error.message());
  if (size > kMaxFileBytes) throw std::runtime_error(file.string() + " is too large to be a cache file");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + file.string());
  Bytes bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
    throw std::runtime_error("cannot read " + file.string());
  }
  return bytes;
}

// Creates the parent folders, writes the bytes to `part`, flushed, and
// renames it over `target`.
void writeFile(const fs::path& target, const fs::path& part, const Bytes& bytes) {
  fs::create_directories(target.parent_path());
  {
    // The inner block closes the stream before the rename, since Windows refuses to rename a file
    // held open this way. Flushing before the check reveals a failed write of the last buffered
    // bytes while the old target is still in place.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(part, ignored);
      throw std::runtime_error("cannot write " + part.string());
    }
  }
  std::error_code error;
  fs::rename(part, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(part, ignored);
    throw std::runtime_error("cannot replace " + target.string() + ": " + error.message());
  }
}

// Opens a sealed file; one that does not open is deleted and reads as none.
std::optional<Bytes> openFile(foundation::DataProtection& protection, const fs::path& file,
                              const std::string& purpose) {
  auto sealed = readFile(file);
  if (!sealed) return std::nullopt;
  try {
    return protection.unprotect(*sealed, purpose);
  } catch (const foundation::DataProtectionException&) {
    std::error_code ignored;
    fs::remove(file, ignored);
    return std::nullopt;
  }
}

// The key file first, then the whole folder.
void deleteAll(const fs::path& folder) {
  // With the key gone first, an interrupted removal leaves files whose purpose can no longer be
  // rebuilt, and the next openOrCreateKey finds no key and clears the rest. A missing file or
  // folder is not an error here.
  fs::remove(folder / "key");
  fs::remove_all(folder);
}

OrderedJson coverageJson(const OrthophotoCoverage& rectangle) {
  OrderedJson json = OrderedJson::object();
  json["west"] = rectangle.west;
  json["south"] = rectangle.south;
  json["east"] = rectangle.east;
  json["north"] = rectangle.north;
  json["minZoom"] = rectangle.minZoom;
  json["maxZoom"] = rectangle.maxZoom;
  json["capturedOn"] = rectangle.capturedOn.toIso8601();
  return json;
}

std::string coverageText(const SealedOrthophotoCache::Coverage& coverage) {
  OrderedJson list = OrderedJson::array();
  for (const auto& rectangle : coverage) list.push_back(coverageJson(rectangle));
  return list.dump();
}

// The kept list; throws on anything but an array of rectangles.
SealedOrthophotoCache::Coverage parseCoverage(const Bytes& bytes) {
  const auto json =
      OrderedJson::parse(bytes.begin(), bytes.end(), [](int depth, OrderedJson::parse_event_t, OrderedJson&) {
        // The outer array starts at depth 0, a rectangle at 1 and its fields at 2; a value inside
        // a further container is at 3 and stops the parse.
        if (depth > 2) throw std::invalid_argument("nested too deeply");
        return true;
      });
  if (!json.is_array()) throw std::invalid_argument("not a list");
  SealedOrthophotoCache::Coverage coverage;
  for (const auto& item : json) {
    // The zooms are checked because get<std::int64_t>() would turn 12.5 into 12 without complaint.
    // A missing field makes at() throw.
    if (!item.is_object() || !item.at("minZoom").is_number_integer() || !item.at("maxZoom").is_number_integer()) {
      throw std::invalid_argument("not a coverage rectangle");
    }
    coverage.push_back({.west = item.at("west").get<double>(),
                        .south = item.at("south").get<double>(),
                        .east = item.at("east").get<double>(),
                        .north = item.at("north").get<double>(),
                        .minZoom = item.at("minZoom").get<std::int64_t>(),
                        .maxZoom = item.at("maxZoom").get<std::int64_t>(),
                        .capturedOn = shared_kernel::DateTime::parse(item.at("capturedOn").get<std::string>())});
  }
  return coverage;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

static_assert(std::string_view(SealedOrthophotoCache::kDefaultKeyEntropy).size() == 27);

SealedOrthophotoCache::SealedOrthophotoCache(DirectoryFunction directory, foundation::DataProtection& protection,
                                             std::string keyEntropy)
    : _directory(std::move(directory)), _protection(protection), _keyEntropy(std::move(keyEntropy)) {}

SealedOrthophotoCache::DirectoryFunction SealedOrthophotoCache::folderBesideDatabase(
    std::function<QCoro::Task<std::optional<std::string>>()> databaseDirectory, std::string backendHost) {
  // The lambda is a coroutine that reads backendHost after a suspension, so the function object
  // must outlive the tasks it starts. An empty databaseDirectory, or one that gives no folder,
  // puts the cache under ./database.
  return [databaseDirectory = std::move(databaseDirectory),
          backendHost = std::move(backendHost)]() -> QCoro::Task<fs::path> {
    std::optional<std::string> folder;
    if (databaseDirectory) {
      auto asking = databaseDirectory();
      folder = co_await std::move(asking);
    }
    co_return fs::path(folder.value_or("./database")) / ("orthophoto-" + backendHost);
  };
}

// With the counter at 4, the target tiles/12/2200/1343 gets 1343.4.part in the same folder, so the
// rename stays on one volume and overlapping writes of a tile do not share a part file. Callers
// take the name before the worker job starts, which keeps the counter off the worker.
fs::path SealedOrthophotoCache::partFileFor(const fs::path& target) {
  fs::path part = target;
  std::string suffix = ".";
  suffix += std::to_string(_writeCounter++);
  suffix += ".part";
  part += suffix;
  return part;
}

QCoro::Task<Bytes> SealedOrthophotoCache::keyFor(std::string userId) {
  // The pending opening is stored before it is awaited, so requests for the same user that arrive
  // meanwhile share it instead of creating a key each.
  if (!_key || _keyOwner != userId) {
    _keyOwner = userId;
    _key = foundation::startPending(openOrCreateKey(userId));
  }
  const auto key = _key;
  // Each request gets its own copy of the shared key (a named local: a
  // co_return of an lvalue moves from it).
  auto waiting = key->wait();
  Bytes copy = co_await std::move(waiting);
  co_return copy;
}

QCoro::Task<Bytes> SealedOrthophotoCache::openOrCreateKey(std::string userId) {
  auto locating = _directory();
  const fs::path folder = co_await std::move(locating);
  // The user id is part of the purpose, so a key sealed for another user is tried with a purpose
  // it was not sealed with. When it does not open, the whole folder is emptied below.
  const std::string purpose = _keyEntropy + userId;
  const fs::path part = partFileFor(folder / "key");
  foundation::DataProtection* protection = &_protection;
  auto working = foundation::onWorker([folder, purpose, part, protection]() -> Bytes {
    // A key of another length counts as missing, while a failed read throws before deleteAll and
    // leaves the cache in place.
    if (auto key = openFile(*protection, folder / "key", purpose); key && key->size() == kKeySize) return *key;
    // No key, or one that no longer opens: everything sealed under it goes.
    deleteAll(folder);
    Bytes key(kKeySize);
    QRandomGenerator::system()->generate(key.begin(), key.end());
    writeFile(folder / "key", part, protection->protect(key, purpose));
    return key;
  });
  Bytes key = co_await std::move(working);
  co_return key;
}

QCoro::Task<std::optional<SealedOrthophotoCache::Coverage>> SealedOrthophotoCache::readCoverage(std::string userId) {
  auto keying = keyFor(userId);
  const Bytes key = co_await std::move(keying);
  auto locating = _directory();
  const fs::path folder = co_await std::move(locating);
  // The job captures copies and this pointer rather than the cache itself, so it does not touch
  // the members from a worker; the protection object must outlive the job.
  foundation::DataProtection* protection = &_protection;
  auto working = foundation::onWorker([folder, key, protection]() -> std::optional<Coverage> {
    const fs::path file = folder / "coverage";
    auto plain = openFile(*protection, file, purposeOf(key, "coverage"));
    if (!plain) return std::nullopt;
    try {
      return parseCoverage(*plain);
    } catch (const std::exception&) {
      // Opened, so it was ours, but it does not read: start afresh.
      std::error_code ignored;
      fs::remove(file, ignored);
      return std::nullopt;
    }
  });
  auto coverage = co_await std::move(working);
  co_return coverage;
}

QCoro::Task<> SealedOrthophotoCache::writeCoverage(std::string userId, Coverage coverage) {
  auto reading = readCoverage(userId);
  const auto kept = co_await std::move(reading);
  std::set<std::string> texts;
  for (const auto& rectangle : coverage) texts.insert(coverageJson(rectangle).dump());
  // Tiles are dropped only when a kept rectangle is missing from the new list. Kept A and B
  // against new A, B and C leaves them; B with another capture date has a different text and
  // removes them all. Without a kept list the tiles stay.
  const bool changed = kept && std::any_of(kept->begin(), kept->end(), [&](const OrthophotoCoverage& rectangle) {
                         return !texts.contains(coverageJson(rectangle).dump());
                       });

  auto keying = keyFor(userId);
  const Bytes key = co_await std::move(keying);
  auto locating = _directory();
  const fs::path folder = co_await std::move(locating);
  const fs::path part = partFileFor(folder / "coverage");
  foundation::DataProtection* protection = &_protection;
  auto working = foundation::onWorker([folder, key, part, changed, protection, text = coverageText(coverage)] {
    // Removing the tiles comes first: if it fails, the old list is still on disk and the next call
    // finds the same difference again. In the other order, the new list would hide that outdated
    // tiles remain.
    if (changed) fs::remove_all(folder / "tiles");
    writeFile(folder / "coverage", part, protection->protect(bytesOf(text), purposeOf(key, "coverage")));
  });
  co_await std::move(working);
}

QCoro::Task<std::optional<QByteArray>> SealedOrthophotoCache::readTile(std::string userId, int z, int x, int y) {
  auto keying = keyFor(userId);
  const Bytes key = co_await std::move(keying);
  auto locating = _directory();
  const fs::path folder = co_await std::move(locating);
  foundation::DataProtection* protection = &_protection;
  auto working = foundation::onWorker([file = tilePath(folder, z, x, y), purpose = purposeOf(key, tileName(z, x, y)),
                            protection]() -> std::optional<QByteArray> {
    auto plain = openFile(*protection, file, purpose);
    if (!plain) return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(plain->data()), static_cast<qsizetype>(plain->size()));
  });
  auto tile = co_await std::move(working);
  co_return tile;
}

QCoro::Task<> SealedOrthophotoCache::writeTile(std::string userId, int z, int x, int y, QByteArray bytes) {
  auto keying = keyFor(userId);
  const Bytes key = co_await std::move(keying);
  auto locating = _directory();
  const fs::path folder = co_await std::move(locating);
  const fs::path target = tilePath(folder, z, x, y);
  const fs::path part = partFileFor(target);
  foundation::DataProtection* protection = &_protection;
  auto working = foundation::onWorker([target, part, protection, purpose = purposeOf(key, tileName(z, x, y)),
                            plain = Bytes(bytes.begin(), bytes.end())] {
    writeFile(target, part, protection->protect(plain, purpose));
  });
  co_await std::move(working);
}

QCoro::Task<> SealedOrthophotoCache::clear() {
  // Forgotten before the folder goes, so that a later keyFor turns to the disk instead of handing
  // out a key whose file has been deleted.
  _key.reset();
  _keyOwner.reset();
  auto locating = _directory();
  const fs::path folder = co_await std::move(locating);
  auto working = foundation::onWorker([folder] {
    deleteAll(folder);
  });
  co_await std::move(working);
}

}  // namespace quorvane_api
