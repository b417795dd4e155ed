// What is read of a damaged database file (pages overwritten as a failing
// disk leaves them), on real SQLite files.
#include <fstream>

#include <gtest/gtest.h>

#include "local_db/damaged_database.h"
#include "local_db/dao/dao_support.h"
#include "local_db/schema.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"
#include "testing/temp_dir.h"

using namespace local_db;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

std::int64_t countIn(const fs::path& file, const std::string& sql) {
  auto connection = Connection::open(file);
  Session session(*connection);
  return readCount(session, sql);
}

// Overwrites page `page` of `file` with garbage.
void overwritePage(const fs::path& file, std::int64_t page) {
  const std::int64_t pageSize = countIn(file, "PRAGMA page_size");
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp((page - 1) * pageSize);
  const std::string garbage(static_cast<std::size_t>(pageSize), '\x5a');
  out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

std::int64_t rootPageOf(const fs::path& file, const std::string& table) {
  return countIn(file, "SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'");
}

constexpr const char* kLandings =
    "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at) "
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
    "SELECT 'l' || i, 1, 170, 62, 17, printf('%0100d', i), '2025-01-01T00:00:00Z' FROM n;";

// The objects whose assortment groups wait to be sent: its key is its
// rowid, so no index lists its rows.
constexpr const char* kGroupsWaiting =
    "INSERT INTO assortment_group_outbox (harvest_object_id, organization_id, changed_at) "
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
    "SELECT i, 1, '2025-01-01T00:00:00Z' FROM n;";

}  // namespace

// One damaged page in the middle of a table that an index lists: every
// row on the other pages is read, and those on the damaged page are
// counted. A damaged first page of such a table loses all its rows, each
// counted. A damaged page of a table nothing else lists: the rows on either
// side of it are read, and how many were lost cannot be told. A table read
// whole is copied whole.
TEST(DamagedDatabase, WhatCanBeReadIsCopiedAndWhatCannotIsCountedWhereItCanBe) {
  struct Case {
    const char* what;
    const char* table;
    bool firstPage;
    std::int64_t lostAtLeast;
    bool counted;
  };
  const Case cases[] = {
      {"a page within a listed table", "landing", false, 1, true},
      {"the first page of a listed table", "landing", true, 400, true},
      {"a page within a table nothing lists", "assortment_group_outbox", false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path file = dir.file("app.db");
    schema::createDatabaseFile(file);
    Connection::open(file)->executeScript(
        std::string(kLandings) + kGroupsWaiting +
        "INSERT INTO log_match_criteria (id, organization_id, synced_at, name, description, top_diameter_tolerance, "
        "mid_diameter_tolerance, butt_diameter_tolerance, length_tolerance) VALUES "
        "('crit-a', 1, NULL, 'Tight', 'mine', 9, 9, 9, 40);");
    const std::int64_t total = countIn(file, std::string("SELECT COUNT(*) FROM ") + c.table);
    // A leaf within the table: the last page of its tree, which holds rows
    // (the root of a tree of many pages holds none).
    const std::int64_t root = rootPageOf(file, c.table);
    const std::int64_t page =
        c.firstPage ? root
                    : countIn(file, std::string("SELECT MAX(pageno) FROM dbstat WHERE name = '") + c.table +
                                        "' AND pagetype = 'leaf'");
    overwritePage(file, page);

    const fs::path into = dir.file("read.db");
    schema::createDatabaseFile(into);
    const UnreadRows unread = salvageRows(file, into);
    const std::int64_t read = countIn(into, std::string("SELECT COUNT(*) FROM ") + c.table);
    EXPECT_GE(total - read, c.lostAtLeast);
    if (c.counted) {
      EXPECT_FALSE(unread.uncounted);
      EXPECT_EQ(unread.count, total - read) << "the rows lost are counted";
    } else {
      EXPECT_TRUE(unread.uncounted);
      EXPECT_GT(read, 0) << "the rows on either side of the damage are read";
    }
    // The other tables come over whole.
    EXPECT_EQ(countIn(into, "SELECT COUNT(*) FROM log_match_criteria WHERE id = 'crit-a' AND synced_at IS NULL"), 1);
  }
}
