#pragma once

// The database an import is made into: the imported file's rows copied
// into a new database of this program's schema, checked to be readable,
// within the room of its folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/row_error.h"
#include "local_db/folder_room.h"
#include "local_db/incoming_database.h"

namespace local_db {

// Bytes offered as a database that this program cannot use. The codes:
// kCode for bytes that are no usable SQLite database (not SQLite, cut
// short, damaged); kNewer for a database of a newer version of the program;
// kForeign for an SQLite database that is not of this program's schema (a
// declared table or column missing, generated or virtual, rows its own
// tables do not take, texts not kept as UTF-8), or holds triggers or views;
// kUnreadableRows for one whose declared table `table()` holds a value the
// program cannot read as its column's kind (a text in an INTEGER column, a
// time that is none).
// table() is the declared table the failure is of, when it is of one.
class InvalidDatabaseFileException : public foundation::RowError {
 public:
  static constexpr const char* kCode = "db.invalid_file";
  static constexpr const char* kNewer = "db.newer_file";
  static constexpr const char* kForeign = "db.foreign_file";
  static constexpr const char* kUnreadableRows = "db.unreadable_rows";
  explicit InvalidDatabaseFileException(const std::string& message) : RowError(kCode, message) {}
  InvalidDatabaseFileException(const char* code, const std::string& message, std::string table = {})
      : RowError(code, message, std::move(table)) {}
};

// "a, b, c and 4 more".
std::string listed(const std::vector<std::string>& items);

// A new database of this program's schema in `folder` (named after
// `base`), made as a fresh installation makes it, holding the rows of the
// usable SQLite database `file` (checkDatabaseFile), which stays as it is:
// `file` is brought up to this version on a scratch copy and its declared
// tables are copied by their declared columns. Nothing else of `file`
// (its indexes, table options, checks, collations, other tables) is taken.
//
// It takes the room the folder has, all but `reserveBytes`: the scratch
// copy, the journal of its upgrade when it is of an older version, and the
// new database, which may be larger than `file` (the program's indexes are
// made anew). When they do not fit, or the disk runs full meanwhile, it
// fails with ImportFileException (kNoSpace) and leaves nothing behind.
TemporaryFile rebuiltDatabase(const std::filesystem::path& file, const std::filesystem::path& folder,
                              const std::string& base, std::int64_t reserveBytes, const FolderRoomFn& measure);

}  // namespace local_db
