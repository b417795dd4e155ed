#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include "foundation/error.h"
#include "foundation/import_limits.h"
#include "foundation/timer.h"
#include "services/backend/database_handler_values.h"
#include "services/process/program_restart.h"

namespace local_db {
class PreparedCarry;
class Session;
struct OwnConnection;
}

namespace quorvane_api {
class StorageFeature;
}

namespace services {

// A failure of the database file steps that the operator can act on.
class DatabaseHandlerError : public foundation::CodedError {
 public:
  static constexpr const char* kInvalidName = "database.invalid_name";  // an import name that is no plain file name
  static constexpr const char* kNothingToExport = "database.nothing";   // no such file, or an empty one
  // An import from disk refused or ended before anything was imported.
  static constexpr const char* kNotAFile = "database.not_a_file";       // a device, pipe, folder or socket
  static constexpr const char* kUnreadable = "database.unreadable";     // it cannot be opened or read
  static constexpr const char* kEmptyFile = "database.empty_file";
  static constexpr const char* kTooLarge = "database.too_large";        // bytes(): the bound
  static constexpr const char* kNoSpace = "database.no_space";          // bytes(): what the import needs free
  static constexpr const char* kCancelled = "database.cancelled";
  static constexpr const char* kPendingLog = "database.pending_log";   // its "-wal" beside it holds changes
  static constexpr const char* kPendingJournal = "database.pending_journal";  // its "-journal" holds a cut-off write
  static constexpr const char* kBeingWritten = "database.being_written";  // another program writes to it now
  static constexpr const char* kChanged = "database.changed";  // another program wrote to it while it was read
  DatabaseHandlerError(const char* code, const std::string& message, std::int64_t bytes = 0)
      : CodedError(code, message), _bytes(bytes) {}
  std::int64_t bytes() const { return _bytes; }

 private:
  std::int64_t _bytes;
};

// The operator's backing up and restoring of the local database files: the
// ".db" files of the database folder, consistent snapshots of them for
// export and upload, checked imports (the database in use is never written
// while the program runs: its replacement is staged and takes its place at
// the next start), copies in the signed-in user's folder of the storage
// bucket "db", and deleting. Steps that end the backend client's use of the
// database (importing, downloading, deleting) do everything that can fail
// first. Before the database in use is replaced its outboxes get a last
// pass, and what is still unsent then goes over into the replacement, to be
// sent from there.
class DatabaseHandler {
 public:
  static constexpr const char* kBucket = "db";
  static constexpr const char* kDatabaseInUse = "app.db";
  // How long the last outbox pass before a replace or delete may take in all.
  static constexpr std::chrono::seconds kDrainBound{30};
  // The largest file an import from disk takes, and the room the database
  // folder must keep free beyond what the import itself takes: its copy, the
  // scratch copy its check works on, the journal of that copy's upgrade
  // when the file is of an older version, and the database made from it
  // (each about as large as the file).
  static constexpr std::int64_t kImportBound = foundation::kImportBound;  // 2 GiB
  static constexpr std::int64_t kImportSpare = foundation::kImportSpare;
  // The same limits the database layer applies.
  using ImportLimits = foundation::ImportLimits;

  using Drain = std::function<QCoro::Task<>()>;

  // How far the last outbox pass is: drains done of all, and the records
  // of the database in use still unsent.
  struct DrainProgress {
    std::size_t done = 0;
    std::size_t drains = 0;
    std::int64_t unsent = 0;
    friend bool operator==(const DrainProgress&, const DrainProgress&) = default;
  };
  using DrainProgressFn = std::function<void(const DrainProgress&)>;

  struct Hooks {
    // Ends the backend client's work and closes its database.
    std::function<QCoro::Task<>()> disposeClient;
    // Ends the process with the code given.
    std::function<void(int)> exitProcess;
    // The signed-in user's id: the cloud folder; none while signed out (the
    // bucket's top level).
    std::function<std::optional<std::string>()> userId;
    // The backend client's outbox drains, in the order they run; none: the
    // outboxes are not drained first.
    std::function<std::vector<Drain>()> outboxDrains;
    // Whether a sealed sign-in of a database file opens on this machine for
    // this user; none: it cannot be told.
    std::function<bool(const std::string& sealedSession)> sessionOpensHere;
    // The database in use was replaced for the next start (with the unsent
    // records carried into it, sent after the restart or, when the
    // replacement leaves the machine unpaired, once it is paired again), or
    // closed for an import that added a file: the program runs on without a
    // database until it is started again.
    std::function<void(const ProgramRestart::Needed& why)> replacedInUse;
    // Told on the thread that ended a prepared carry (Replacement::carry)
    // once its last copy went (tests).
    std::function<void()> carryEnded{};
    // Run inside the question's carry on its connection before its rules
    // and after them, before the check of its result (tests plant a broken
    // rule with them).
    std::function<void(local_db::Session&)> carryBeforeRules{};
    std::function<void(local_db::Session&)> carryAfterRules{};
    // The backend client's own connection to the database in use, which
    // `disposeClient` closes; none when it has none open. A replace keeps
    // the database in use from other programs through it from its last
    // check to the close.
    std::function<std::shared_ptr<local_db::OwnConnection>()> ownConnection{};
  };

  // Whose a database file is, as far as this machine can tell.
  enum class Owner {
    unknown,       // it could not be told (no way to open a sign-in here)
    thisMachine,   // its sign-in opens here, for the account signed in now (or none is)
    otherAccount,  // its sign-in opens here but is another machine account's
    otherMachine,  // its sign-in was sealed on another machine or for another user
    nobody,        // it holds no sign-in
  };
  // What replacing the database in use with a file means for the machine.
  struct Replacement {
    Owner owner = Owner::unknown;
    // The account the file's sign-in is for, when it names one.
    std::string account;
    // Records of the database in use not sent yet that go over into the
    // replacement (counted as the carry counts them).
    std::int64_t unsent = 0;
    // Unsent setting values that cannot go over (local_db's
    // settingsLeftBehind): they stay in the replaced file.
    std::int64_t leftBehind = 0;
    // Unsent records the file holds itself that stay beside what goes over
    // (local_db's PreparedCarry::staying): this machine sends them too.
    std::int64_t own = 0;
    // Unsent records the file holds whose identity the database in use
    // holds as sent (the file is an older copy of it, and they were sent
    // from this machine since): the sent version stays in their place.
    std::int64_t sentSince = 0;
    // Unsent records of the database in use the program cannot read
    // (local_db's unreadable): never sent, and not carried into the file.
    std::int64_t unreadable = 0;
    // Records both the file and the database in use hold unsent with other
    // content: the version of the database in use (this machine's latest
    // work) stays, the file's change does not go over (local_db's
    // notGoingOver), and what the first few are known by.
    std::int64_t notGoingOver = 0;
    std::vector<std::string> notGoingOverNames{};
    // Unsent records of the file, an older copy of the database in use,
    // that the database in use no longer holds, of kinds deleted once sent:
    // they may have been sent from this machine since and would be sent
    // again (local_db's maybeSentSince; also, of a copy that went on
    // elsewhere after a split from the database in use, its records from
    // before the split that may have been sent since), and what the first
    // few are known by.
    std::int64_t maybeSentSince = 0;
    std::vector<std::string> maybeSentSinceNames{};
    // The file keeps no record of whose work it holds (local_db's
    // withoutRecord): it is no older copy, and its own unsent records are
    // sent as they are.
    bool withoutRecord = false;
    // The database the replace makes of the file, checked and rebuilt in
    // the program's schema (removed when the last copy of this goes): the
    // replace takes it as it is (replaceInUse). None for a new database.
    std::shared_ptr<IncomingDatabase> rebuilt{};
    // The carry into `rebuilt` the question counted, done on a copy of the
    // database in use and not committed (local_db's PreparedCarry): the
    // replace commits it when the database in use has not changed since,
    // and carries again when it has. Undone when the last copy of this goes,
    // on a worker thread, never on the thread that drops it.
    std::shared_ptr<local_db::PreparedCarry> carry{};
    // The database in use could not be opened (notOpened): nothing of it
    // is carried; it is kept whole under this name of the database folder,
    // with its unsent records (none when they cannot be counted).
    // `forRepair`: an import of it as it is would be refused (its triggers,
    // a virtual table, the file damaged ...), so the program never sends
    // its records; it is kept for repair.
    // `damaged`: the start found the file damaged, and what could be read
    // of its unsent records goes over (`unsent` above, `carry`); of its
    // records `unread` could not be read (`unreadUncounted`: and more that
    // could not be counted).
    struct KeptAside {
      std::string name;
      std::optional<std::int64_t> unsent;
      bool forRepair = false;
      bool damaged = false;
      std::int64_t unread = 0;
      bool unreadUncounted = false;
    };
    std::optional<KeptAside> keptAside{};
    // The copy of what could be read of the damaged database in use that
    // `carry` carries from (removed when the last copy of this goes).
    std::shared_ptr<IncomingDatabase> salvaged{};
    // Whether the machine is unpaired after the next start.
    bool unpaired() const { return owner == Owner::otherMachine || owner == Owner::nobody; }
    // Whether the file comes from another machine (its pairing was sealed
    // there): its own unsent records were made there.
    bool madeElsewhere() const { return owner == Owner::otherMachine; }
    // What the restart screen tells after this replace carried `carried`.
    ProgramRestart::Needed needed(std::int64_t carried) const {
      return {.carried = carried,
              .unpaired = unpaired(),
              .own = own,
              .madeElsewhere = madeElsewhere(),
              .added = {},
              .sentSince = sentSince,
              .unreadable = unreadable,
              .notGoingOver = notGoingOver,
              .notGoingOverNames = notGoingOverNames,
              .maybeSentSince = maybeSentSince};
    }
  };

  DatabaseHandler(quorvane_api::StorageFeature& storage, Hooks hooks,
                  foundation::TimerFactory& timers = foundation::TimerFactory::system());
  // Waits for the prepared carries still being ended (finishEndingCarries).
  ~DatabaseHandler();
  DatabaseHandler(const DatabaseHandler&) = delete;
  DatabaseHandler& operator=(const DatabaseHandler&) = delete;

  // Waits until every prepared carry whose last copy went has been ended
  // on its worker; one that goes after this is ended on the thread that
  // drops it (the program stops).
  void finishEndingCarries();

  // What an import from disk may take; the bounds above unless set (tests).
  void setImportLimits(ImportLimits limits) { _limits = limits; }
  const ImportLimits& importLimits() const { return _limits; }

  // Full paths of the database files of the folder.
  QCoro::Task<std::vector<std::string>> listLocal();
  // The ".db" entries of the user's cloud folder, names descending.
  QCoro::Task<std::vector<CloudDatabaseFile>> listCloud();

  // A consistent snapshot of the database file `name`; kNothingToExport when
  // it is missing or empty.
  QCoro::Task<DatabaseBytes> snapshot(std::string name);

  // The name an import is stored under: the typed text trimmed, ".db"
  // appended when it does not end so. kInvalidName for an empty name or one
  // that is not a plain file name ("/", "\", "..", a leading ".", control
  // characters).
  static std::string importName(const QString& typed);
  // Whether `path` is the database the program uses.
  static bool isDatabaseInUse(const std::string& path);
  // Runs every outbox drain once, one after the other, reporting after each,
  // for at most kDrainBound in all (on the timers: a drain still running
  // then is left to the disposal, which cuts it off). Gives the records of
  // the database in use still unsent afterwards. No drain runs when nothing
  // is unsent.
  QCoro::Task<std::int64_t> drainOutboxes(DrainProgressFn progress);

  // Checks the bytes and stores them as `name`, then ends the backend
  // client's use of the database. The database in use is staged, after a
  // last outbox pass (drainOutboxes) and with what is still unsent carried
  // into it (local_db::replaceDatabase). Bad bytes, and for the database in
  // use a file that does not fit the program's schema, fail with the
  // local database's invalid-file error (code "db.invalid_file",
  // "db.newer_file" or "db.foreign_file") before the last pass and the
  // disposal, and change nothing.
  QCoro::Task<ImportedDatabase> importDatabase(std::string name, DatabaseBytes bytes, DrainProgressFn progress = {});
  // importDatabase of a file read in (readFromDisk, incomingFromBytes): the
  // file is checked where it lies and moved into place, never read whole.
  // With `lastPassRun` the last outbox pass is not run again (it ran for
  // describeReplacement just before).
  QCoro::Task<ImportedDatabase> importDatabase(std::string name, IncomingDatabase file, DrainProgressFn progress = {},
                                               bool lastPassRun = false);

  // Copies the operator's file `source` into an incoming file of the
  // database folder, in pieces on a worker thread (never whole in memory).
  // Only a regular file is taken (a link to one is followed); it is opened
  // without blocking, and refused before anything is read when it is none
  // (kNotAFile, looked at before it is opened), cannot be opened
  // (kUnreadable), is empty (kEmptyFile), is over importLimits() (kTooLarge),
  // would not fit in the folder (kNoSpace) or has a write-ahead log beside
  // it that holds changes the file alone lacks (kPendingLog) or a rollback
  // journal beside it that holds a write cut off (kPendingJournal).
  // `control` (optional) is told the bytes copied of the whole and can
  // cancel the copy (kCancelled). On any failure nothing is left in the
  // folder.
  QCoro::Task<IncomingDatabase> readFromDisk(std::string source, std::shared_ptr<DownloadControl> control = {});
  // `bytes` written into an incoming file of the database folder.
  QCoro::Task<IncomingDatabase> incomingFromBytes(DatabaseBytes bytes);

  // The cloud name of an upload of `name` taken at `localTime`:
  // "app.db" at 14:05:09 on 31 January 2026 gives app_2026-01-31T14-05-09.db.
  static std::string cloudName(const std::string& name, const QDateTime& localTime);
  // Uploads a snapshot of `name` under its cloud name; gives that name.
  QCoro::Task<std::string> upload(std::string name, QDateTime localTime);
  // The bytes of the cloud entry; `control` (optional) shows the download's
  // progress and can cancel it (the download then fails).
  QCoro::Task<DatabaseBytes> fetchFromCloud(std::string entryName, std::shared_ptr<DownloadControl> control = {});
  // What replacing the database in use with the incoming file at `path`
  // means: whose it is, and what of the database in use is unsent and goes
  // over into it (or cannot), counted as the carry counts after the last
  // outbox pass (drainOutboxes, reporting to `progress`), so that the count
  // is what the replace then carries. A file that is no database of this
  // program fails with the local database's invalid-file error before that
  // pass. The file is read where it lies, not changed.
  // While notOpened(), nothing is drained, and nothing carried but what can
  // be read of a damaged file's unsent records: the question names the kept
  // file (its name of `localTime`) and its unsent records instead.
  QCoro::Task<Replacement> describeReplacement(std::string path, DrainProgressFn progress = {},
                                               QDateTime localTime = {});
  // Why the database in use was not opened at the start, when no later
  // start changes it (a file the start could not set aside): the operator's
  // way forward is a new database or an import in its place, with the file
  // kept aside (describeNewDatabase, describeReplacement). None otherwise.
  enum class NotOpened { rowsCollide, rowsMissing, moduleMissing, damaged, other };
  static std::optional<NotOpened> notOpened();
  // What starting a new database in place of the database in use means:
  // only while notOpened(); the file is kept aside under a name of
  // `localTime` ("app_kept_<time>.db"). A damaged file's unsent records
  // that can be read go over into the new database (Replacement::carry).
  // replaceInUse does it.
  QCoro::Task<Replacement> describeNewDatabase(QDateTime localTime);
  // Replaces the database in use with the database describeReplacement
  // rebuilt for `replacement`, which is not checked or rebuilt again: the
  // backend client's use of the database ends (the last outbox pass ran
  // for the question), what is unsent then is carried into it, and it is
  // staged for the next start. A failure after the client's use ended
  // stages nothing. With `keptAside` the database in use is moved to that
  // name whole instead, and the rebuilt database (or, for a new database,
  // the initial one) takes its place at the next start.
  QCoro::Task<ImportedDatabase> replaceInUse(Replacement replacement);
  // Tells the program that the database in use was staged for the next
  // start, or closed for an import that added a file.
  void replacedInUse(const ProgramRestart::Needed& why) {
    if (_hooks.replacedInUse) _hooks.replacedInUse(why);
  }

  // Whether `name` is a file the program keeps in the database folder as
  // the only copy of what a replace or a start's set-aside left behind:
  // "app_replaced_<time>.db", "app_foreign_<time>.db" (set aside by a
  // start), "app_kept_<time>.db" (a database in use the start could not
  // open, kept aside when another took its place).
  enum class Kept { none, replaced, foreign, notOpened };
  static Kept keptFile(const std::string& name);
  // A file of the database folder (a kept file, or Kept::none for any
  // other), and its records never sent that the database in use does not
  // hold (local_db's unsentRowsNotHeld: those lost with it; read where it
  // lies; none when it cannot be read as a database of this program).
  struct KeptFile {
    Kept kind = Kept::none;
    std::optional<std::int64_t> unsent;
  };
  // The file of the database folder that an import under `name` would
  // replace; none when there is no file of that name, or `name` is the
  // database in use (whose replace asks a question of its own).
  QCoro::Task<std::optional<KeptFile>> keptFileReplacedBy(std::string name);

  // Downloads the cloud entry and makes it the database of the next start
  // (checked and staged like an import, with the unsent records carried
  // into it), then ends the client's use. Gives the records carried.
  QCoro::Task<std::int64_t> downloadFromCloud(std::string entryName, DrainProgressFn progress = {});

  // Deletes the database file at `path` (a file of the database folder) with
  // its journal files after ending the client's use of the database. A path
  // outside the folder fails before anything changes; afterwards the
  // caller ends the program with exitProgram(), whatever the outcome.
  QCoro::Task<> deleteDatabase(std::string path);
  // Fails (kInvalidName, or the folder unknown) unless `path` is a file of
  // the database folder; nothing changes.
  static void checkDeletable(const std::string& path);
  // Whether the start opened the database in use (it could set aside what
  // it had to): its unsent records are then counted after a last outbox
  // pass (drainOutboxes) before it is deleted.
  static bool inUseOpenedAtStart();
  // The records never sent that are lost with a file, or why they cannot be
  // counted: `count` none and `notCounted` the code of the reason
  // (kPendingJournal, kPendingLog: a write cut off, held beside the file;
  // kBeingWritten: another program writes to it now; kUnreadable: anything
  // else).
  // Of a damaged file, `count` is of what could be read, and `unread` the
  // records that could not be (`unreadUncounted`: and more that could not
  // be counted).
  struct LostUnsent {
    std::optional<std::int64_t> count;
    std::string notCounted;
    std::int64_t unread = 0;
    bool unreadUncounted = false;
  };
  // The records never sent that are lost with the file at `path` when it is
  // deleted, counted on a worker thread in the file where it lies, never
  // changing it (local_db's unsentRowsNotHeldWhereItLies): those the
  // database in use does not hold, or all of them for the database in use
  // itself or while the start did not open it.
  QCoro::Task<LostUnsent> unsentRowsLostWith(std::string path);
  void exitProgram() { _hooks.exitProcess(0); }
  // Whether the backend client's use of the database was ended (by an
  // import, a download or a delete, whether it then succeeded or not): the
  // program has no database until it starts again.
  bool databaseReleased() const { return *_released; }

 private:
  std::string cloudFolder() const;
  // While the start found the database in use damaged: what can be read of
  // its unsent records carried into the database `into` (prepared, as for
  // the question), with the counts of `replacement` and of its kept file.
  // A file nothing can be read of carries nothing.
  QCoro::Task<> carryWhatCanBeRead(Replacement& replacement, std::string into);
  // Drains the outboxes, then disposes of the client.
  QCoro::Task<> release(DrainProgressFn progress, bool lastPassRun = false);

  quorvane_api::StorageFeature& _storage;
  Hooks _hooks;
  foundation::TimerFactory& _timers;
  ImportLimits _limits;
  std::shared_ptr<bool> _released = std::make_shared<bool>(false);
  // The prepared carries being ended on workers.
  struct CarryEnding;
  std::shared_ptr<CarryEnding> _ending;
};

}  // namespace services
