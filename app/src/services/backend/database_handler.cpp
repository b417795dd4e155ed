/*
 * Imports, exports, replaces, sets aside and deletes the local SQLite databases, and moves copies
 * of them to and from cloud storage. Incoming data first becomes a temporary file beside the
 * database in use, owned by an IncomingDatabase. A replace runs in two steps: a describe method
 * rebuilds the file and prepares the carry of unsent records, and its Replacement, once the
 * operator has agreed, goes to replaceInUse. Much of the file and SQLite work runs on worker
 * threads, while the coroutines gather results and turn import errors into DatabaseHandlerError.
 * The outbox passes come before the client is disposed of, and the client's disposal before a file
 * is moved or deleted.
 */
#include "services/backend/database_handler.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <variant>

#include <atomic>
#include <mutex>

#include <QThreadPool>

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>

#include "foundation/async.h"
#include "foundation/logger.h"
#include "foundation/worker.h"
#include "local_db/own_connection.h"
#include "local_db/damaged_database.h"
#include "local_db/database_files.h"
#include "local_db/database_snapshot.h"
#include "local_db/incoming_database.h"
#include "local_db/outbox_carry.h"
#include "local_db/schema.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"
#include "quorvane_api/features/storage/storage_feature.h"
#include "remote_db/dao/storage_dao.h"
#include "remote_db/transfer_control.h"
#include "services/backend/storage_listing.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace services {
namespace {

// The length is tested first because the position handed to compare would wrap around for a name
// shorter than three characters. The match is case-sensitive, so "a.DB" does not pass, while a
// bare ".db" does.
bool endsWithDb(const std::string& name) { return name.size() >= 3 && name.compare(name.size() - 3, 3, ".db") == 0; }

DatabaseHandlerError invalidName(const std::string& name) {
  return DatabaseHandlerError(DatabaseHandlerError::kInvalidName, "not a plain file name: \"" + name + "\"");
}

// Runs the drains in turn until they are done or `over` is set, reporting
// the unsent records after each.
QCoro::Task<> runDrains(std::vector<DatabaseHandler::Drain> drains, std::shared_ptr<bool> over,
                        DatabaseHandler::DrainProgressFn progress) {
  // The drains run one after another, and an exception from one is kept as text so that the next
  // still gets its turn. Failing to count the unsent records is not caught here and ends the whole
  // run.
  for (std::size_t i = 0; i < drains.size(); ++i) {
    std::string failure;
    try {
      auto draining = drains[i]();
      co_await std::move(draining);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // `over` is looked at after both suspensions, because the caller may have stopped waiting in
    // the meantime. From then on no further drain is started and `progress`, whose receiver may
    // have moved on, is not called.
    if (*over) co_return;
    if (!failure.empty()) foundation::logger().w("database handler: an outbox drain failed", failure);
    auto counting = local_db::unsentRowsOfDatabase(DatabaseHandler::kDatabaseInUse);
    const local_db::UnsentOutboxRows unsent = co_await std::move(counting);
    if (*over) co_return;
    // With three drains the first report reads done 1 of 3. A drain that failed counts as done
    // too; its records still show in the unsent number.
    if (progress) progress({.done = i + 1, .drains = drains.size(), .unsent = unsent.total()});
  }
}

// The sign-in a database file keeps: the user it is for, that user's
// e-mail when the file has it, and the session as sealed.
struct StoredSignIn {
  std::string userId;
  std::string account;
  std::string sealedSession;
};

// The sign-in kept in the database `file`; none when it holds none.
std::optional<StoredSignIn> storedSignInOf(const std::filesystem::path& file) {
  try {
    auto connection = local_db::Connection::open(file);
    local_db::Session session(*connection);
    // The e-mail comes from a subquery and not a join, so a session whose user has no system_user
    // row still gives a result, with NULL in column 2. The column numbers used below follow this
    // order: 0 user id, 1 sealed session, 2 e-mail.
    const auto rows = session.select(
        "SELECT s.system_user_id, s.session, (SELECT u.email FROM system_user u WHERE u.id = s.system_user_id) "
        "FROM auth_session s WHERE s.id = 1");
    if (rows.empty()) return std::nullopt;
    // A value that is not text, NULL included, reads as an empty string, so a missing e-mail
    // leaves the account empty instead of failing the read.
    const auto text = [&](std::size_t column) {
      const local_db::SqlValue value = rows[0].at(column);
      return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string();
    };
    return StoredSignIn{.userId = text(0), .account = text(2), .sealedSession = text(1)};
  } catch (const local_db::SqliteException& e) {
    // A file without the program's sign-in table holds no sign-in.
    foundation::logger().i(std::string("database handler: no sign-in read from the file: ") + e.what());
    return std::nullopt;
  }
}

// The database a replace would make of the database file `file`, and the
// sign-in it holds. A file that is no database of this program fails with
// local_db::InvalidDatabaseFileException, so that a file the replace would
// refuse is refused before the operator is asked about it.
struct Rebuilt {
  IncomingDatabase database;
  std::optional<StoredSignIn> signIn;
};
Rebuilt rebuiltFrom(const std::filesystem::path& file, std::int64_t reserveBytes, const local_db::FolderRoomFn& room) {
  // The rebuilt file gets its owner in the same expression that makes it. Should reading the
  // sign-in throw something storedSignInOf does not catch, the IncomingDatabase goes out of scope
  // and removes the file.
  Rebuilt rebuilt{IncomingDatabase(local_db::checkAndRebuildForReplacement(file, reserveBytes, room).string()),
                  std::nullopt};
  rebuilt.signIn = storedSignInOf(rebuilt.database.path());
  return rebuilt;
}

// The handler's code of a refused or ended import from disk.
const char* importCode(const local_db::ImportFileException& e) {
  using L = local_db::ImportFileException;
  using H = DatabaseHandlerError;
  // Held as a std::string so that the comparisons go by the text of the code. A code not listed
  // here is told as kUnreadable, so a new reason for refusing an import needs a line of its own to
  // be told apart.
  const std::string code = e.code();
  if (code == L::kNotAFile) return H::kNotAFile;
  if (code == L::kEmpty) return H::kEmptyFile;
  if (code == L::kTooLarge) return H::kTooLarge;
  if (code == L::kNoSpace) return H::kNoSpace;
  if (code == L::kCancelled) return H::kCancelled;
  if (code == L::kPendingLog) return H::kPendingLog;
  if (code == L::kPendingJournal) return H::kPendingJournal;
  if (code == L::kChanged) return H::kChanged;
  return H::kUnreadable;
}

// A database made of an import that the folder had no room for, told as
// the reading in tells it.
DatabaseHandlerError noRoomError(const local_db::ImportFileException& e) {
  // The code still goes through importCode, so an exception raised for another reason, a changed
  // file for example, keeps that reason and is not reported as missing room. The byte count
  // travels along for the message.
  return DatabaseHandlerError(importCode(e), e.what(), e.bytes());
}

// "yyyy-MM-ddTHH-mm-ss" of `localTime` (now when it is none).
std::string stampOf(const QDateTime& localTime) {
  // An invalid QDateTime stands for now. The time is written with dashes, 14:07:09 as 14-07-09,
  // because a colon is not allowed in Windows file names.
  const QDateTime when = localTime.isValid() ? localTime : QDateTime::currentDateTime();
  return when.toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")).toStdString();
}

// The database in use that the start did not open, as it is kept aside:
// the name it gets at `localTime`, its unsent records when they can be
// counted (read where it lies; nothing of it runs), and whether an import
// of it as it is would be refused (tried on temporaries beside it, within
// the room an import has).
DatabaseHandler::Replacement::KeptAside keptAsideAt(const QDateTime& localTime, std::int64_t reserveBytes,
                                                    const local_db::FolderRoomFn& room) {
  // This reads and copies files, so the callers run it on a worker thread. The two questions below
  // are tried separately: when one fails, its field stays as KeptAside starts it, a warning is
  // logged, and the other is still answered.
  const std::filesystem::path file = local_db::databaseFileInFolder(DatabaseHandler::kDatabaseInUse);
  DatabaseHandler::Replacement::KeptAside kept;
  kept.name = local_db::keptAsideName(file.parent_path(), DatabaseHandler::kDatabaseInUse, stampOf(localTime))
                  .filename()
                  .string();
  try {
    kept.unsent = local_db::countUnsentRowsOfFile(file).total();
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: the unsent records of the database in use cannot be counted",
                           std::string(e.what()));
  }
  try {
    kept.forRepair = local_db::importRefuses(file, reserveBytes, room);
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: whether the database in use could be imported back is not known",
                           std::string(e.what()));
  }
  return kept;
}

// The counts the question shows of the carry `carry` prepared for it.
void countCarried(DatabaseHandler::Replacement& replacement, const local_db::PreparedCarry& carry) {
  // Used for a carry from the database in use and for one from a salvaged damaged file, so that
  // both fill the question alike. It has to run while the caller still holds the carry, before the
  // pointer is moved into the replacement.
  replacement.unsent = carry.carried().total();
  replacement.leftBehind = carry.carried().settingsLeftBehind;
  replacement.own = carry.staying().total();
  replacement.sentSince = carry.carried().sentSince;
  replacement.unreadable = carry.carried().unreadable;
  replacement.notGoingOver = carry.carried().notGoingOver;
  replacement.notGoingOverNames = carry.carried().notGoingOverNames;
  replacement.maybeSentSince = carry.carried().maybeSentSince;
  replacement.maybeSentSinceNames = carry.carried().maybeSentSinceNames;
  replacement.withoutRecord = carry.withoutRecord();
}

}  // namespace

IncomingDatabase& IncomingDatabase::operator=(IncomingDatabase&& other) noexcept {
  // Without this test a self-assignment would delete the very file the object owns. Otherwise the
  // file held so far is removed first, and the exchange leaves `other` without the path, so that
  // one file does not end up with two owners.
  if (this != &other) {
    local_db::removeIncomingFile(_path);
    _path = std::exchange(other._path, std::string());
  }
  return *this;
}

// Whatever path the object still holds is removed with it, which is how an import that fails or a
// question that is cancelled leaves no temporary file behind. Code that takes the path out has to
// see to the file itself.
IncomingDatabase::~IncomingDatabase() { local_db::removeIncomingFile(_path); }

// Ends prepared carries (a ROLLBACK of what may be much, and the removal
// of the copy of the database in use) on worker threads, so that the thread
// dropping the last copy of a replacement (the UI's, when the operator
// cancels the question) never waits for it.
struct DatabaseHandler::CarryEnding {
  // Guards `stopped`, and with it the choice in end() between queueing a carry and deleting it on
  // the spot.
  std::mutex mutex;
  // Its own threads: waiting for them never runs a queued end on the
  // waiting thread.
  QThreadPool pool;
  bool stopped = false;
  // Called after a carry has been deleted, on whichever thread deleted it. The constructor sets it
  // before a carry can exist, and end() copies it into the work without further locking, so it
  // must not be changed later.
  std::function<void()> ended;

  // Takes ownership of `carry`. It serves as the deleter of the shared pointers made in
  // carryWhatCanBeRead and describeReplacement, so it runs on the thread that drops the last copy.
  void end(local_db::PreparedCarry* carry) {
    auto work = [carry, ended = ended] {
      delete carry;
      if (ended) ended();
    };
    // The lock is held until the work is in the pool. Otherwise finish() could set `stopped` and
    // wait on an empty pool between the test and the start, and the carry would be ended after
    // finish() had returned.
    std::unique_lock lock(mutex);
    if (stopped) {
      // After finish() the carry is deleted right here, on the dropping thread. The lock is given
      // up first because the rollback may take long and `ended` is outside code that could come
      // back to this object.
      lock.unlock();
      work();
      return;
    }
    pool.start(std::move(work));
  }

  void finish() {
    {
      // The lock covers just the flag. It is released before the wait, so a carry dropped
      // meanwhile on another thread does not block on it but is deleted by that thread.
      const std::lock_guard lock(mutex);
      stopped = true;
    }
    pool.waitForDone();
  }
};

// Waits for the carries already being ended. A Replacement may outlive the handler: its deleter
// holds a share of `_ending`, so a carry dropped later still finds the object and, as it is
// stopped, is deleted on the dropping thread.
DatabaseHandler::~DatabaseHandler() { finishEndingCarries(); }

// Once this has been called, later carries are ended on the thread that drops them. Calling it
// again, as the destructor does, does no harm: the flag is already set and the wait has nothing
// new to wait for.
void DatabaseHandler::finishEndingCarries() { _ending->finish(); }

DatabaseHandler::DatabaseHandler(quorvane_api::StorageFeature& storage, Hooks hooks, foundation::TimerFactory& timers)
    : _storage(storage), _hooks(std::move(hooks)), _timers(timers), _ending(std::make_shared<CarryEnding>()) {
  _ending->ended = _hooks.carryEnded;
  // Every way that ends the client's use of the database is remembered.
  if (auto dispose = std::move(_hooks.disposeClient)) {
    // The flag is set before the client's own disposal begins, so a disposal that fails halfway
    // also counts as an end of use. The closure holds the shared flag and not `this`. An absent
    // hook stays absent and is not wrapped.
    _hooks.disposeClient = [dispose = std::move(dispose), released = _released]() -> QCoro::Task<> {
      *released = true;
      return dispose();
    };
  }
}

bool DatabaseHandler::isDatabaseInUse(const std::string& path) {
  const std::filesystem::path file(path);
  try {
    // The name is compared first, so the folder is looked up only when it can matter. The whole
    // path then has to match: a file of the same name in another folder, such as one the operator
    // picked for import, is not the database in use. Paths are compared as written, without
    // resolving links.
    return file.filename() == kDatabaseInUse && local_db::databaseFileInFolder(kDatabaseInUse) == file;
  } catch (const std::exception&) {
    return false;  // no folder known yet
  }
}

// Gives the number of records still unsent when the passes have ended or run out of time. Neither
// a drain that fails nor the timeout is an error for the caller; both simply leave a higher count.
QCoro::Task<std::int64_t> DatabaseHandler::drainOutboxes(DrainProgressFn progress) {
  std::vector<Drain> drains = _hooks.outboxDrains ? _hooks.outboxDrains() : std::vector<Drain>();
  auto counting = local_db::unsentRowsOfDatabase(kDatabaseInUse);
  const local_db::UnsentOutboxRows before = co_await std::move(counting);
  if (progress) progress({.done = 0, .drains = drains.size(), .unsent = before.total()});
  // With nothing to send or nobody to send it, the passes are skipped and the first count is the
  // answer. The progress call above has by then reported it with done 0.
  if (drains.empty() || before.total() == 0) co_return before.total();
  // Shared ownership, because the passes may still be running after this coroutine has given up on
  // them and returned. Setting the flag afterwards tells them to stop at their next check.
  auto over = std::make_shared<bool>(false);
  // The bound applies to the passes taken together, not to one drain. A slow first drain therefore
  // leaves less time for those after it.
  auto running = foundation::withTimeout(runDrains(std::move(drains), over, progress), kDrainBound,
                                         "the outbox passes took too long", _timers);
  bool timedOut = false;
  try {
    co_await std::move(running);
  } catch (const foundation::TimeoutException&) {
    timedOut = true;
  }
  *over = true;
  if (timedOut) {
    foundation::logger().w("database handler: the outbox passes did not end within " +
                           std::to_string(kDrainBound.count()) + " s; what they have not sent stays unsent");
  }
  // Counted afresh from the database, since the passes may have been cut off between two reports.
  // With 5 records before and 3 sent, 2 is returned.
  auto recounting = local_db::unsentRowsOfDatabase(kDatabaseInUse);
  const local_db::UnsentOutboxRows after = co_await std::move(recounting);
  co_return after.total();
}

QCoro::Task<> DatabaseHandler::release(DrainProgressFn progress, bool lastPassRun) {
  // `lastPassRun` says that the caller has already run the passes, so they are not repeated.
  // Otherwise they come before the disposal, and an exception from them leaves the client
  // undisposed.
  if (!lastPassRun) {
    auto draining = drainOutboxes(std::move(progress));
    co_await std::move(draining);
  }
  auto disposing = _hooks.disposeClient();
  co_await std::move(disposing);
}

std::string DatabaseHandler::cloudFolder() const {
  // Without a hook or a signed-in user the folder is empty. Listing and fetching both use this, so
  // an entry from listCloud is looked for in the same folder as long as the user stays the same.
  if (!_hooks.userId) return {};
  return _hooks.userId().value_or(std::string());
}

QCoro::Task<std::vector<std::string>> DatabaseHandler::listLocal() {
  auto listing = local_db::listDatabases();
  std::vector<std::string> paths = co_await std::move(listing);
  co_return paths;
}

QCoro::Task<std::vector<CloudDatabaseFile>> DatabaseHandler::listCloud() {
  auto listing = listAllFiles(_storage, kBucket, cloudFolder());
  const auto entries = co_await std::move(listing);
  std::vector<CloudDatabaseFile> files;
  for (const auto& entry : entries) {
    if (endsWithDb(entry.name)) files.push_back(CloudDatabaseFile{entry.name, entry.size});
  }
  // Descending by name: cloudName puts the time stamp after the base name, largest unit first, so
  // among uploads of one database the newest leads. Entries of equal name keep the order of the
  // listing.
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name > b.name; });
  co_return files;
}

QCoro::Task<DatabaseBytes> DatabaseHandler::snapshot(std::string name) {
  auto copying = local_db::snapshotDatabase(name);
  std::optional<local_db::Bytes> bytes = co_await std::move(copying);
  // A copy of zero bytes is treated like a missing database, so callers get either content or
  // kNothingToExport and need not test for emptiness.
  if (!bytes || bytes->empty()) {
    throw DatabaseHandlerError(DatabaseHandlerError::kNothingToExport, "no database " + name);
  }
  co_return std::move(*bytes);
}

std::string DatabaseHandler::importName(const QString& typed) {
  const QString trimmed = typed.trimmed();
  const std::string name = trimmed.toStdString();
  // Separators and a leading dot are refused, as is ".." at any position, so "a..b" fails too.
  // Surrounding blanks are forgiven, and the error quotes the trimmed name.
  if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('.')) || trimmed.contains(QLatin1Char('/')) ||
      trimmed.contains(QLatin1Char('\\')) || trimmed.contains(QLatin1String(".."))) {
    throw invalidName(name);
  }
  for (const QChar c : trimmed) {
    // Control and format characters are mostly invisible. A zero-width character or a change of
    // writing direction would let two different files look alike in a list.
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) throw invalidName(name);
  }
  // "shop" becomes "shop.db" and "shop.db" stays as it is, while "shop.DB" becomes "shop.DB.db"
  // because the ending is matched in lower case.
  return endsWithDb(name) ? name : name + ".db";
}

QCoro::Task<ImportedDatabase> DatabaseHandler::importDatabase(std::string name, DatabaseBytes bytes,
                                                              DrainProgressFn progress) {
  // A name that is no plain file name is refused before anything is written.
  local_db::databaseFileInFolder(name);
  // The bytes are written to a temporary file, and the other overload does the rest. If a later
  // step fails before the file is taken over, `file` removes it.
  auto writing = incomingFromBytes(std::move(bytes));
  IncomingDatabase file = co_await std::move(writing);
  auto importing = importDatabase(std::move(name), std::move(file), std::move(progress));
  const ImportedDatabase imported = co_await std::move(importing);
  co_return imported;
}

QCoro::Task<ImportedDatabase> DatabaseHandler::importDatabase(std::string name, IncomingDatabase file,
                                                              DrainProgressFn progress, bool lastPassRun) {
  // Set by the callback below when the replacing calls for the client's release. It is a local
  // taken by reference, which works because this coroutine stays suspended, its frame alive, while
  // `storing` runs.
  bool released = false;
  auto storing = local_db::replaceDatabaseFile(
      name, file.take(),
      [this, &released, progress, lastPassRun]() -> QCoro::Task<> {
        released = true;
        auto releasing = release(progress, lastPassRun);
        co_await std::move(releasing);
      },
      _limits.spareBytes, _limits.room);
  local_db::ReplacedDatabase replaced;
  try {
    replaced = co_await std::move(storing);
  } catch (const local_db::ImportFileException& e) {
    throw noRoomError(e);
  }
  // If the callback was not called, the client is disposed of here, without outbox passes. After a
  // successful import the client has thus been disposed of either way, and the caller can count on
  // it.
  if (!released) {
    auto disposing = _hooks.disposeClient();
    co_await std::move(disposing);
  }
  co_return ImportedDatabase{replaced.stored == local_db::StoredDatabase::staged, replaced.carried.total()};
}

QCoro::Task<IncomingDatabase> DatabaseHandler::readFromDisk(std::string source,
                                                            std::shared_ptr<DownloadControl> control) {
  // The database in use decides the folder, so the copy is made beside it and uses the room of
  // that disk.
  const std::filesystem::path folder = local_db::databaseFileInFolder(kDatabaseInUse).parent_path();
  // Atomic and shared: the control sets it from its own thread while the worker is copying, and
  // both the control's callback and the worker's job keep it alive.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  local_db::CopyProgressFn progress;
  if (control) {
    // A control cancelled before the call is carried over by hand, since `_abort` is only
    // installed on the next line.
    if (control->cancelled()) *cancelled = true;
    control->_abort = [cancelled] { *cancelled = true; };
    // Told on the event loop, to a control that is still there.
    progress = [weak = std::weak_ptr<DownloadControl>(control)](std::int64_t copied, std::int64_t whole) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [weak, copied, whole] {
            // A report may be queued before the operator cancels and delivered after it, so the
            // control is asked again on arrival. The weak pointer lets the control go while
            // reports are still waiting.
            const auto following = weak.lock();
            if (following && !following->cancelled() && following->onProgress) following->onProgress(copied, whole);
          },
          Qt::QueuedConnection);
    };
  }
  auto copying = foundation::onWorker([source, folder, bound = _limits, progress, cancelled] {
    return local_db::copyIntoIncomingFile(source, folder, kDatabaseInUse, bound, progress, *cancelled).string();
  });
  std::string path;
  try {
    path = co_await std::move(copying);
  } catch (const local_db::ImportFileException& e) {
    // Callers see the handler's codes instead of those of local_db, with the byte count kept for
    // messages about size or room.
    throw DatabaseHandlerError(importCode(e), e.what(), e.bytes());
  }
  co_return IncomingDatabase(std::move(path));
}

QCoro::Task<IncomingDatabase> DatabaseHandler::incomingFromBytes(DatabaseBytes bytes) {
  const std::filesystem::path folder = local_db::databaseFileInFolder(kDatabaseInUse).parent_path();
  // The bytes are moved into the job, so the whole database is not copied in memory and the
  // writing does not hold up the calling thread.
  auto writing = foundation::onWorker([folder, bytes = std::move(bytes)] {
    return local_db::writeIncomingFile(folder, kDatabaseInUse, bytes).string();
  });
  std::string path = co_await std::move(writing);
  co_return IncomingDatabase(std::move(path));
}

std::string DatabaseHandler::cloudName(const std::string& name, const QDateTime& localTime) {
  std::string base = name;
  // Removes ".db" wherever it occurs, not just at the end, and searches from the start again
  // because a removal can join up a new one: "a.d.dbb" becomes "a.db" and then "a". `localTime`
  // must be valid, as there is no falling back to now like in stampOf.
  for (std::size_t at = base.find(".db"); at != std::string::npos; at = base.find(".db")) base.erase(at, 3);
  return base + "_" + localTime.toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")).toStdString() + ".db";
}

QCoro::Task<std::string> DatabaseHandler::upload(std::string name, QDateTime localTime) {
  auto copying = snapshot(name);
  const local_db::Bytes bytes = co_await std::move(copying);
  const std::string target = cloudName(name, localTime);
  // This constructor copies the bytes, so the upload owns its data and does not depend on `bytes`.
  // An empty database does not get this far, because snapshot has already thrown.
  QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  auto uploading = _storage.uploadFile(std::move(data), target);
  co_await std::move(uploading);
  co_return target;
}

QCoro::Task<DatabaseBytes> DatabaseHandler::fetchFromCloud(std::string entryName,
                                                           std::shared_ptr<DownloadControl> control) {
  const std::string path = remote_db::StorageDao::pathInFolder(cloudFolder(), entryName);
  // The storage transfer follows the caller's control: its progress goes
  // to the control, and cancelling the control cancels the transfer.
  std::shared_ptr<remote_db::TransferControl> transfer;
  if (control) {
    transfer = std::make_shared<remote_db::TransferControl>();
    // Both directions use weak pointers. The control's `_abort` refers to the transfer and the
    // transfer's `onProgress` to the control, so strong ones would form a cycle that keeps both
    // alive after the download.
    transfer->onProgress = [weak = std::weak_ptr<DownloadControl>(control)](std::int64_t received,
                                                                           std::int64_t total) {
      if (auto following = weak.lock(); following && following->onProgress) following->onProgress(received, total);
    };
    // A cancellation made before the transfer existed is passed on directly. The download is still
    // called, with a transfer that is already cancelled, so the outcome comes from there as for a
    // later cancel.
    if (control->cancelled()) {
      transfer->cancel();
    } else {
      control->_abort = [weak = std::weak_ptr<remote_db::TransferControl>(transfer)] {
        if (auto running = weak.lock()) running->cancel();
      };
    }
  }
  auto downloading = _storage.downloadFile(kBucket, path, std::move(transfer));
  const QByteArray data = co_await std::move(downloading);
  co_return DatabaseBytes(data.begin(), data.end());
}

std::optional<DatabaseHandler::NotOpened> DatabaseHandler::notOpened() {
  // An absent cause and a passing one are treated alike and give no value: there is no lasting
  // reason to tell. That makes this differ from inUseOpenedAtStart, which is false for a passing
  // cause too.
  switch (local_db::databaseNotSetAsideAtStart().value_or(local_db::NotSetAsideCause::passing)) {
    case local_db::NotSetAsideCause::rows:
      return NotOpened::rowsCollide;
    case local_db::NotSetAsideCause::missing:
      return NotOpened::rowsMissing;
    case local_db::NotSetAsideCause::module:
      return NotOpened::moduleMissing;
    case local_db::NotSetAsideCause::damaged:
      return NotOpened::damaged;
    case local_db::NotSetAsideCause::other:
      return NotOpened::other;
    case local_db::NotSetAsideCause::passing:
      break;
  }
  return std::nullopt;
}

QCoro::Task<DatabaseHandler::Replacement> DatabaseHandler::describeNewDatabase(QDateTime localTime) {
  // Making a new database is meant for one that could not be opened for a lasting reason. Reaching
  // this otherwise is a caller's mistake, hence a logic_error and not a code for the operator.
  if (!notOpened()) throw std::logic_error("database handler: the database in use is opened; no new one is made");
  auto looking = foundation::onWorker(
      [localTime, reserve = _limits.spareBytes, room = _limits.room] { return keptAsideAt(localTime, reserve, room); });
  Replacement replacement;
  replacement.owner = Owner::nobody;
  replacement.keptAside = co_await std::move(looking);
  // For the other reasons `rebuilt` stays empty, and replaceInUse then sets the old file aside
  // without handing over a new one. Damage is different, because the readable records need a
  // database to go into.
  if (notOpened() == NotOpened::damaged) {
    // What can be read of the file goes into the new database, made now.
    auto making = foundation::onWorker([] {
      const std::filesystem::path inUse = local_db::databaseFileInFolder(kDatabaseInUse);
      // The TemporaryFile keeps hold of the file until its schema is complete. The path is copied
      // out before release(), after which the IncomingDatabase made from it is the owner.
      local_db::TemporaryFile fresh{local_db::makeIncomingFile(inUse.parent_path(), kDatabaseInUse)};
      local_db::schema::createDatabaseFile(fresh.path);
      const std::string path = fresh.path.string();
      fresh.release();
      return path;
    });
    replacement.rebuilt = std::make_shared<IncomingDatabase>(co_await std::move(making));
    auto carrying = carryWhatCanBeRead(replacement, replacement.rebuilt->path());
    co_await std::move(carrying);
  }
  co_return replacement;
}

// Does nothing unless the database in use is damaged and `keptAside` is filled in, so both
// describe methods can call it without asking first. `replacement` is a reference used after a
// suspension: the caller must await the task while the object lives.
QCoro::Task<> DatabaseHandler::carryWhatCanBeRead(Replacement& replacement, std::string into) {
  if (notOpened() != NotOpened::damaged || !replacement.keptAside) co_return;
  struct Carried {
    std::shared_ptr<IncomingDatabase> salvaged;
    std::shared_ptr<local_db::PreparedCarry> carry;
    local_db::UnreadRows unread;
  };
  auto carrying = foundation::onWorker(
      [into, room = local_db::CarryRoom{_limits.spareBytes, _limits.room}, ending = _ending,
       before = _hooks.carryBeforeRules, after = _hooks.carryAfterRules]() -> std::optional<Carried> {
        const std::filesystem::path inUse = local_db::databaseFileInFolder(kDatabaseInUse);
        try {
          local_db::SalvagedDatabase read = local_db::salvageDatabase(inUse, inUse.parent_path(), kDatabaseInUse);
          // The salvaged copy gets its owner before the carry is prepared, so it is removed if
          // that preparation throws. It then travels with the carry, which was made from it.
          Carried carried{.salvaged = std::make_shared<IncomingDatabase>(read.file.string()),
                          .carry = {},
                          .unread = read.unread};
          carried.carry = std::shared_ptr<local_db::PreparedCarry>(
              new local_db::PreparedCarry(read.file, into, nullptr, after, room, before),
              [ending](local_db::PreparedCarry* carry) { ending->end(carry); });
          return carried;
        } catch (const local_db::ImportFileException&) {
          // Caught ahead of std::exception so that a lack of room reaches the operator as an
          // error. Other failures mean that nothing could be read, and the replace goes on with
          // the damaged file simply kept.
          throw;  // no room: told as such
        } catch (const std::exception& e) {
          // Nothing of it can be read: it is kept whole, its records not counted.
          foundation::logger().w("database handler: nothing could be read of the damaged database in use",
                                 std::string(e.what()));
          return std::nullopt;
        }
      });
  std::optional<Carried> carried;
  try {
    carried = co_await std::move(carrying);
  } catch (const local_db::ImportFileException& e) {
    throw noRoomError(e);
  }
  // The replacement is left as it was, without a carry. What keptAsideAt found out about the file
  // still stands.
  if (!carried) co_return;
  countCarried(replacement, *carried->carry);
  replacement.carry = std::move(carried->carry);
  replacement.salvaged = std::move(carried->salvaged);
  replacement.keptAside->damaged = true;
  replacement.keptAside->unread = carried->unread.count;
  replacement.keptAside->unreadUncounted = carried->unread.uncounted;
}

QCoro::Task<DatabaseHandler::Replacement> DatabaseHandler::describeReplacement(std::string path,
                                                                            DrainProgressFn progress,
                                                                            QDateTime localTime) {
  // Rebuilt once: checked before the last pass, counted into after it.
  auto rebuilding = foundation::onWorker(
      [path, reserve = _limits.spareBytes, room = _limits.room] { return rebuiltFrom(path, reserve, room); });
  std::optional<Rebuilt> made;
  try {
    made = co_await std::move(rebuilding);
  } catch (const local_db::ImportFileException& e) {
    throw noRoomError(e);
  }
  // Refers into `made`. Further down only the database is moved out of it, so `signIn` can still
  // be read for the owner afterwards.
  Rebuilt& rebuilt = *made;
  const std::optional<StoredSignIn>& signIn = rebuilt.signIn;
  Replacement replacement;
  if (notOpened()) {
    // Nothing of the database in use is read into the new one: it is kept
    // whole beside it.
    auto looking = foundation::onWorker([localTime, reserve = _limits.spareBytes, room = _limits.room] {
      return keptAsideAt(localTime, reserve, room);
    });
    replacement.keptAside = co_await std::move(looking);
    auto carrying = carryWhatCanBeRead(replacement, rebuilt.database.path());
    co_await std::move(carrying);
  } else {
    std::string failure;
    try {
      auto draining = drainOutboxes(std::move(progress));
      co_await std::move(draining);
    } catch (const std::exception& e) {
      // A failed last pass does not stop the replace. Its unsent records are still in the database
      // in use, so the carry prepared below picks them up.
      failure = e.what();
    }
    // What the pass could not send is counted all the same.
    if (!failure.empty()) foundation::logger().w("database handler: the last outbox pass failed", failure);
    // Counted by the carry itself, done on a copy of the database in use
    // (which the program goes on writing to) and kept for the replace.
    // The copy takes room beside the database in use, as the import does.
    auto counting = foundation::onWorker(
        [into = rebuilt.database.path(), room = local_db::CarryRoom{_limits.spareBytes, _limits.room},
         ending = _ending, before = _hooks.carryBeforeRules, after = _hooks.carryAfterRules] {
          const std::filesystem::path inUse = local_db::databaseFileInFolder(DatabaseHandler::kDatabaseInUse);
          // The carry is done now but not committed, which makes the numbers in the question those
          // of the real work. If the operator declines, dropping the last copy hands it to
          // CarryEnding, which undoes it on a worker thread.
          return std::shared_ptr<local_db::PreparedCarry>(
              new local_db::PreparedCarry(inUse, into, nullptr, after, room, before),
              [ending](local_db::PreparedCarry* carry) { ending->end(carry); });
        });
    std::shared_ptr<local_db::PreparedCarry> carry;
    try {
      carry = co_await std::move(counting);
    } catch (const local_db::ImportFileException& e) {
      throw noRoomError(e);
    }
    countCarried(replacement, *carry);
    replacement.carry = std::move(carry);
  }
  // Moved last, because the carry above still needed the path of the rebuilt file. Shared
  // ownership lets a Replacement be copied while the file keeps one owner.
  replacement.rebuilt = std::make_shared<IncomingDatabase>(std::move(rebuilt.database));
  if (!signIn) {
    replacement.owner = Owner::nobody;
  } else if (!_hooks.sessionOpensHere) {
    replacement.owner = Owner::unknown;
  } else {
    replacement.account = signIn->account;
    const std::optional<std::string> current = _hooks.userId ? _hooks.userId() : std::nullopt;
    // The order of the tests matters. A session that does not open here is otherMachine even if
    // its user is the one signed in. If it opens, a differing user gives otherAccount, and with
    // nobody signed in the result is thisMachine, as there is nobody to differ from.
    if (!_hooks.sessionOpensHere(signIn->sealedSession)) {
      replacement.owner = Owner::otherMachine;
    } else if (current && *current != signIn->userId) {
      replacement.owner = Owner::otherAccount;
    } else {
      replacement.owner = Owner::thisMachine;
    }
  }
  co_return replacement;
}

QCoro::Task<ImportedDatabase> DatabaseHandler::replaceInUse(Replacement replacement) {
  if (replacement.keptAside) {
    std::optional<std::filesystem::path> rebuilt;
    // From here on the file is a plain path with no owner, which is why the failure branches below
    // remove it by hand.
    if (replacement.rebuilt && *replacement.rebuilt) rebuilt = std::filesystem::path(replacement.rebuilt->take());
    replacement.rebuilt.reset();
    // The client holds no database; its work ends all the same, so that
    // nothing reaches for the file while it moves.
    auto disposing = _hooks.disposeClient();
    co_await std::move(disposing);
    std::int64_t carried = 0;
    if (replacement.carry) {
      // What could be read of the damaged file goes over before the new
      // database is staged; a failure stages nothing.
      auto committing = foundation::onWorker([carry = std::exchange(replacement.carry, nullptr)] {
        return carry->commit().total();
      });
      try {
        carried = co_await std::move(committing);
      } catch (...) {
        if (rebuilt) local_db::removeIncomingFile(*rebuilt);
        throw;
      }
    }
    // The salvaged copy is the source of the carry, so it may go only after the commit.
    replacement.salvaged.reset();
    auto keeping = foundation::onWorker([name = replacement.keptAside->name, rebuilt]() {
      const std::filesystem::path file = local_db::databaseFileInFolder(kDatabaseInUse);
      try {
        // The name is the one worked out for the question, so the file ends up under the name the
        // operator was shown. With no `rebuilt` the call gets none, and the old file is just set
        // aside.
        local_db::keepDatabaseAside(file.parent_path(), kDatabaseInUse, file.parent_path() / name, rebuilt);
      } catch (...) {
        if (rebuilt) local_db::removeIncomingFile(*rebuilt);
        throw;
      }
    });
    co_await std::move(keeping);
    co_return ImportedDatabase{true, carried};
  }
  // Copies of a Replacement share one rebuilt file, so the path can be taken once. A second
  // replace from another copy stops here, before the client is disposed of.
  if (!replacement.rebuilt || !*replacement.rebuilt) {
    throw std::logic_error("database handler: no rebuilt database to replace the database in use with");
  }
  const std::string rebuilt = replacement.rebuilt->take();
  replacement.rebuilt.reset();
  // Asked for before the client is disposed of, and handed on below as a copy, so it does not
  // depend on what the disposal does to the original.
  const std::shared_ptr<local_db::OwnConnection> own = _hooks.ownConnection ? _hooks.ownConnection() : nullptr;
  auto storing = local_db::replaceWithRebuiltDatabase(
      rebuilt,
      [this]() -> QCoro::Task<> {
        auto disposing = _hooks.disposeClient();
        co_await std::move(disposing);
      },
      std::move(replacement.carry), own ? std::optional<local_db::OwnConnection>(*own) : std::nullopt);
  const local_db::ReplacedDatabase replaced = co_await std::move(storing);
  co_return ImportedDatabase{replaced.stored == local_db::StoredDatabase::staged, replaced.carried.total()};
}

DatabaseHandler::Kept DatabaseHandler::keptFile(const std::string& name) {
  // The prefixes come from the name of the database in use, so a renamed constant carries over to
  // them. A name has to match both prefix and ending: one with the "_kept_" prefix but another
  // extension is none of the program's kept files.
  const std::string stem = std::filesystem::path(kDatabaseInUse).stem().string();
  if (!endsWithDb(name)) return Kept::none;
  if (name.starts_with(stem + "_replaced_")) return Kept::replaced;
  if (name.starts_with(stem + "_foreign_")) return Kept::foreign;
  if (name.starts_with(stem + "_kept_")) return Kept::notOpened;
  return Kept::none;
}

QCoro::Task<std::optional<DatabaseHandler::KeptFile>> DatabaseHandler::keptFileReplacedBy(std::string name) {
  // The database in use is replaced after a question of its own.
  if (name == kDatabaseInUse) co_return std::nullopt;
  const Kept kind = keptFile(name);
  const std::filesystem::path file = local_db::databaseFileInFolder(name);
  const std::filesystem::path inUse = local_db::databaseFileInFolder(kDatabaseInUse);
  // The two levels of optional say different things: an empty outer one means there is no such
  // file, an empty inner one that the file is there but its unsent records could not be counted.
  auto counting = foundation::onWorker([file, inUse]() -> std::optional<std::optional<std::int64_t>> {
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // file that would be replaced. If the status cannot be read, the file is taken as absent.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) return std::nullopt;
    try {
      // What the database in use holds too (carried into it at a replace)
      // is not lost with the file.
      return std::optional<std::int64_t>(local_db::unsentRowsNotHeld(file, inUse).total());
    } catch (const std::exception& e) {
      foundation::logger().w("database handler: the unsent records of " + file.filename().string() +
                                 " cannot be counted",
                             std::string(e.what()));
      return std::optional<std::int64_t>();
    }
  });
  const std::optional<std::optional<std::int64_t>> unsent = co_await std::move(counting);
  if (!unsent) co_return std::nullopt;
  co_return KeptFile{.kind = kind, .unsent = *unsent};
}

QCoro::Task<std::int64_t> DatabaseHandler::downloadFromCloud(std::string entryName, DrainProgressFn progress) {
  auto fetching = fetchFromCloud(std::move(entryName));
  // The download is complete in memory before the import begins, so a broken transfer leaves the
  // client and the database in use as they were.
  DatabaseBytes bytes = co_await std::move(fetching);
  auto storing = importDatabase(kDatabaseInUse, std::move(bytes), std::move(progress));
  const ImportedDatabase replaced = co_await std::move(storing);
  co_return replaced.carried;
}

void DatabaseHandler::checkDeletable(const std::string& path) {
  const std::filesystem::path file(path);
  // The path is rebuilt from its last component alone and must come out the same. A path into
  // another folder, or one with extra parts in between, differs and is refused.
  if (local_db::databaseFileInFolder(file.filename().string()) != file) throw invalidName(path);
}

bool DatabaseHandler::inUseOpenedAtStart() { return !local_db::databaseNotSetAsideAtStart(); }

QCoro::Task<DatabaseHandler::LostUnsent> DatabaseHandler::unsentRowsLostWith(std::string path) {
  const std::filesystem::path file(path);
  std::filesystem::path inUse;
  // Left empty, `inUse` means that there is nothing to compare with. That has to be so for the
  // database in use itself: compared with its own records, it would seem to lose none when
  // deleted. One that was not opened at the start is not counted on to hold records either.
  if (!isDatabaseInUse(path) && inUseOpenedAtStart()) {
    try {
      inUse = local_db::databaseFileInFolder(kDatabaseInUse);
    } catch (const std::exception&) {
      // No folder known: nothing is held elsewhere.
    }
  }
  const auto count = [file, inUse]() -> LostUnsent {
    try {
      return {.count = local_db::unsentRowsNotHeldWhereItLies(file, inUse).total(), .notCounted = {}};
    } catch (const local_db::SqliteException& e) {
      // Damage alone leads to the salvage. Other errors, a busy file for instance, go on to the
      // handler below, which turns them into a reason.
      if (std::string(e.code()) != local_db::SqliteException::kDamaged) throw;
      // Damaged: counted in what can be read of it, read into a copy.
      local_db::SalvagedDatabase read = local_db::salvageDatabase(file, file.parent_path(), kDatabaseInUse);
      const local_db::TemporaryFile copy{read.file};
      return {.count = local_db::unsentRowsNotHeld(copy.path, inUse).total(),
              .notCounted = {},
              .unread = read.unread.count,
              .unreadUncounted = read.unread.uncounted};
    }
  };
  // A failure to count becomes an answer and not an exception: `count` is then empty, which is not
  // the same as 0, and `notCounted` says why. The caller can still ask its question.
  auto counting = foundation::onWorker([file, count]() -> LostUnsent {
    try {
      return count();
    } catch (const std::exception& e) {
      foundation::logger().w("database handler: the unsent records of " + file.filename().string() +
                                 " cannot be counted",
                             std::string(e.what()));
      // A write cut off: the journal beside the file is the reason, not the file.
      const auto* cutOff = dynamic_cast<const local_db::ImportFileException*>(&e);
      const auto* sqlite = dynamic_cast<const local_db::SqliteException*>(&e);
      // The two exception types carry their codes separately, so both are tried. An exception of
      // neither type gives an empty code and ends up as kUnreadable below.
      const std::string code = cutOff ? cutOff->code() : sqlite ? sqlite->code() : std::string();
      return {.count = std::nullopt,
              .notCounted = code == local_db::ImportFileException::kPendingJournal ? DatabaseHandlerError::kPendingJournal
                            : code == local_db::ImportFileException::kPendingLog   ? DatabaseHandlerError::kPendingLog
                            : code == local_db::SqliteException::kBusy             ? DatabaseHandlerError::kBeingWritten
                                                                                   : DatabaseHandlerError::kUnreadable};
    }
  });
  co_return co_await std::move(counting);
}

QCoro::Task<> DatabaseHandler::deleteDatabase(std::string path) {
  // Only a file of the database folder, checked before anything changes.
  checkDeletable(path);
  const std::string name = std::filesystem::path(path).filename().string();
  // The client is disposed of whichever file is deleted, not just for the database in use. The
  // name is taken from the path beforehand, and a refused path has already thrown, with the client
  // still running.
  auto disposing = _hooks.disposeClient();
  co_await std::move(disposing);
  auto deleting = local_db::deleteDatabase(name);
  co_await std::move(deleting);
}

}  // namespace services
