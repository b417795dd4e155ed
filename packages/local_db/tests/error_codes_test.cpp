// The failures the database hands out carry stable codes.
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "database_fixture.h"
#include "foundation/error.h"

using local_db_testing::DatabaseTest;

namespace {

// Each test passes an action on the fixture's database to codeOf, which catches the coded error
// and hands back its code to be compared as text. An action that throws nothing gives an empty
// code, which matches none of the expected ones, and an error of another type is not caught here.
class ErrorCodesTest : public DatabaseTest {
 protected:
  // The code of the CodedError `fn` throws ("" when it throws none).
  static std::string codeOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const foundation::CodedError& e) {
      return e.code();
    }
    return "";
  }
};

}  // namespace

TEST_F(ErrorCodesTest, AStatementSQLiteRefusesIsASqliteError) {
  EXPECT_EQ(codeOf([&] { run([](local_db::Session& s) { s.select("SELECT * FROM no_such_table"); }); }),
            "db.sqlite");
}

TEST_F(ErrorCodesTest, AClosedDatabaseSaysSo) {
  // The same read succeeds before the close, so the later error comes from the closing alone.
  count("system_user");
  testing_support::runTask(database().close());
  EXPECT_EQ(codeOf([&] { count("system_user"); }), "db.closed");
}

TEST_F(ErrorCodesTest, AFileThatIsNoDatabaseIsDamaged) {
  std::ofstream(file(), std::ios::binary) << std::string(4096, 'x');
  testing::internal::CaptureStdout();
  const std::string code = codeOf([&] { count("system_user"); });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, "db.damaged");
}
