#pragma once

// The database an import is made into: the imported file's rows copied
// into a new database of this program's schema, checked to be readable,
// within the room of its folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "local_db/folder_room.h"
#include "local_db/incoming_database.h"

namespace local_db {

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
