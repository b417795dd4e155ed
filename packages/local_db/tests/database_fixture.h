#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "local_db/app_database.h"
#include "local_db/tables/all_tables.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace local_db_testing {

using local_db::AppDatabase;
using local_db::Session;

// An AppDatabase over "app.db" in a fresh temp folder.
class DatabaseTest : public ::testing::Test {
 protected:
  void TearDown() override { closeDatabase(); }

  std::filesystem::path file() const { return dir.file("app.db"); }

  AppDatabase& database() {
    if (!_database) _database = std::make_unique<AppDatabase>(local_db::DelayedConnection::forFile(file()));
    return *_database;
  }

  void closeDatabase() {
    if (!_database) return;
    testing_support::runTask(_database->close());
    _database.reset();
  }

  // Runs `job(Session&)` on the database and waits for its result.
  template <typename F>
  auto run(F job) {
    return testing_support::runTask(database().run(std::move(job)));
  }

  template <typename F>
  auto transaction(F job) {
    return testing_support::runTask(database().transaction(std::move(job)));
  }

  std::int64_t count(const std::string& table) {
    return run([table](Session& s) {
      return local_db::readInteger(s.select("SELECT COUNT(*) FROM \"" + table + "\"")[0].at(std::size_t{0}));
    });
  }

  // The stored text (or value) of one cell, by SQL.
  local_db::SqlValue cell(const std::string& sql) {
    return run([sql](Session& s) {
      auto rows = s.select(sql);
      return rows.empty() ? local_db::SqlValue{} : rows[0].at(std::size_t{0});
    });
  }

  testing_support::TempDir dir;

 private:
  std::unique_ptr<AppDatabase> _database;
};

}  // namespace local_db_testing
