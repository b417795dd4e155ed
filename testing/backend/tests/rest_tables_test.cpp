// The fake's tables find rows by their key: the writes that do so (inserts,
// upserts that merge or ignore, a PATCH by the primary key) must answer and
// leave the table exactly as a look at every row would, also after rows were
// changed from outside and after a request refused as a whole.
#include <gtest/gtest.h>

#include "fake_backend/rest_tables.h"

namespace {

using fake_backend::ErrorAnswer;
using fake_backend::Json;
using fake_backend::QueryItems;
using fake_backend::RestTables;

constexpr const char* kRepresentation = "return=representation";

int statusOf(RestTables& tables, const std::string& method, const QueryItems& query, const std::string& prefer,
             const std::string& body, bool single = false) {
  try {
    return tables.handle(method, "t", query, prefer, single, QByteArray::fromStdString(body)).status;
  } catch (const ErrorAnswer& e) {
    return e.status;
  }
}

TEST(RestTablesKeyTest, InsertsAndUpsertsFindTheRowHoldingTheirKey) {
  RestTables tables;
  tables.table("t");
  ASSERT_EQ(statusOf(tables, "POST", {}, "", R"([{"id": 1, "v": "a"}, {"id": 2, "v": "b"}])"), 201);
  // A duplicate refuses the whole request: nothing of it is written.
  EXPECT_EQ(statusOf(tables, "POST", {}, "", R"([{"id": 3, "v": "c"}, {"id": 2, "v": "x"}])"), 409);
  EXPECT_EQ(tables.rows("t").size(), 2u);
  // 1.0 is the key 1.
  EXPECT_EQ(statusOf(tables, "POST", {}, "", R"({"id": 1.0, "v": "x"})"), 409);
  // Ignored duplicates, one of them twice in the request.
  auto ignored = tables.handle("POST", "t", {}, "resolution=ignore-duplicates," + std::string(kRepresentation), false,
                               R"([{"id": 2, "v": "x"}, {"id": 4, "v": "d"}, {"id": 4, "v": "e"}])");
  EXPECT_EQ(ignored.body, Json::parse(R"([{"id": 4, "v": "d"}])"));
  // Merged: into a row of the table and into one added by the same request.
  auto merged = tables.handle("POST", "t", {}, "resolution=merge-duplicates," + std::string(kRepresentation), false,
                              R"([{"id": 1, "v": "A"}, {"id": 5, "v": "e"}, {"id": 5, "w": 7}])");
  EXPECT_EQ(merged.body, Json::parse(R"([{"id": 1, "v": "A"}, {"id": 5, "v": "e"}, {"id": 5, "v": "e", "w": 7}])"));
  EXPECT_EQ(Json(tables.rows("t")), Json::parse(R"([{"id": 1, "v": "A"}, {"id": 2, "v": "b"}, {"id": 4, "v": "d"},
                                                   {"id": 5, "v": "e", "w": 7}])"));
  // A single-object write of two rows changes nothing.
  EXPECT_EQ(statusOf(tables, "POST", {}, "", R"([{"id": 6}, {"id": 7}])", true), 406);
  EXPECT_EQ(tables.rows("t").size(), 4u);
}

TEST(RestTablesKeyTest, ChangesMadeOutsideOrThroughOtherColumnsAreFound) {
  RestTables tables;
  tables.table("t").push_back({{"id", "a"}, {"code", "x"}});
  // An upsert on another column changes the primary key of the row it meets.
  ASSERT_EQ(statusOf(tables, "POST", {{"on_conflict", "code"}}, "resolution=merge-duplicates",
                     R"({"id": "b", "code": "x"})"),
            201);
  EXPECT_EQ(statusOf(tables, "POST", {}, "", R"({"id": "a"})"), 201);
  EXPECT_EQ(statusOf(tables, "POST", {}, "", R"({"id": "b"})"), 409);
  // A row whose key is changed from outside.
  tables.table("t")[0]["id"] = "c";
  EXPECT_EQ(statusOf(tables, "POST", {}, "", R"({"id": "b"})"), 201);
  EXPECT_EQ(statusOf(tables, "POST", {}, "", R"({"id": "c"})"), 409);

  // A PATCH by the key, by a key no row holds, and one that changes a key.
  auto patched = tables.handle("PATCH", "t", {{"id", "eq.c"}}, kRepresentation, false, R"({"v": 1})");
  EXPECT_EQ(patched.body, Json::parse(R"([{"id": "c", "code": "x", "v": 1}])"));
  EXPECT_EQ(tables.handle("PATCH", "t", {{"id", "eq.z"}}, kRepresentation, false, R"({"v": 2})").body, Json::array());
  EXPECT_EQ(statusOf(tables, "PATCH", {{"id", "eq.z"}}, "", R"({"v": 2})", true), 406);
  tables.handle("PATCH", "t", {{"id", "eq.a"}}, "", false, R"({"id": "d"})");
  EXPECT_EQ(statusOf(tables, "POST", {}, "", R"({"id": "a"})"), 201);
  EXPECT_EQ(statusOf(tables, "POST", {}, "", R"({"id": "d"})"), 409);
}

TEST(RestTablesKeyTest, APatchByANumericKeyMatchesAsTheFilterDoes) {
  RestTables tables;
  tables.setPrimaryKey("t", {"n"});
  tables.table("t") = {{{"n", 7}, {"v", 0}}, {{"n", 8}, {"v", 0}}};
  tables.handle("PATCH", "t", {{"n", "eq.7"}}, "", false, R"({"v": 1})");
  tables.handle("PATCH", "t", {{"n", "eq.8.0"}}, "", false, R"({"v": 2})");
  EXPECT_EQ(Json(tables.rows("t")), Json::parse(R"([{"n": 7, "v": 1}, {"n": 8, "v": 2}])"));
  // Rows that share a key (put there from outside) are all written.
  tables.table("t").push_back({{"n", 7}, {"v", 0}});
  tables.handle("PATCH", "t", {{"n", "eq.7"}}, "", false, R"({"v": 3})");
  EXPECT_EQ(Json(tables.rows("t")), Json::parse(R"([{"n": 7, "v": 3}, {"n": 8, "v": 2}, {"n": 7, "v": 3}])"));
}

}  // namespace
