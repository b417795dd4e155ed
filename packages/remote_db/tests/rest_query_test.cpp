// Table queries, writes and remote procedures against the fake backend: the
// exact requests that go out, and the answers that come back.
#include <gtest/gtest.h>

#include "fake_backend_fixture.h"

using remote_db::BackendError;
using remote_db::QueryParams;
using remote_db_test::FakeBackendTest;
using remote_db_test::Json;

namespace {

// The media type that asks PostgREST for one bare object instead of an array of rows. The tests
// below compare it with the Accept header that single() sends.
constexpr const char* kSingleObject = "application/vnd.pgrst.object+json";

// Reduces an answer to its ids in row order, so one comparison checks both which rows came back
// and how they were sorted. The ids stay Json because some tables here use numbers and others
// texts; a row without an id makes at() throw.
std::vector<Json> idsOf(const Json& rows) {
  std::vector<Json> ids;
  for (const auto& row : rows) ids.push_back(row.at("id"));
  return ids;
}

// Shared helpers for the query tests. A test fills the backend's tables through fake.table(),
// builds a call on client(), and lets run() carry it out. It then checks the answer, the recorded
// request in fake.requests(), or the stored rows afterwards.
class RestQueryTest : public FakeBackendTest {
 protected:
  // The ids go in as 3, 1, 2, 5, 4, so an answer in sorted order cannot come from insertion order
  // alone.
  void seedOrganizations() {
    auto& rows = fake.table("organization");
    for (int id : {3, 1, 2, 5, 4}) rows.push_back({{"id", id}, {"business_name", "Org " + std::to_string(id)}});
  }

  // Runs the call and hands back the BackendError it throws, so the test can check status and
  // service code together. An exception of another type is not caught here and fails the test by
  // itself.
  template <typename F>
  BackendError failureOf(F&& call) {
    try {
      call();
    } catch (const BackendError& e) {
      return e;
    }
    // ADD_FAILURE records the failure and carries on. FAIL would not compile here, because it
    // returns without a value. The placeholder with status 0 then lets the caller's checks run to
    // their end.
    ADD_FAILURE() << "no BackendError";
    return BackendError(remote_db::BackendService::rest, 0, "", "");
  }
};

TEST_F(RestQueryTest, SingleRowByIdGoesOutWithTheObjectHeaderAndTheSessionToken) {
  const auto session = signIn();
  fake.table("system_user").push_back({{"id", "u1"}, {"email", "m1@machine.local"}, {"type", "harvester"}});
  fake.table("system_user").push_back({{"id", "u2"}, {"email", "m2@machine.local"}, {"type", "forwarder"}});
  // Drops whatever was recorded up to here, so the count of one below covers the query alone.
  fake.clearRequests();

  const Json row = run(client().from("system_user").select("*").eq("id", "u1").limit(1).single());

  EXPECT_EQ(row, Json({{"id", "u1"}, {"email", "m1@machine.local"}, {"type", "harvester"}}));
  // An ASSERT, because the next line indexes the first request and must not run on an empty list.
  ASSERT_EQ(fake.requests().size(), 1u);
  const auto& sent = fake.requests()[0];
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.path, "/rest/v1/system_user");
  // The parameters stand in the order of the chained calls. single() leaves no trace in the query:
  // limit=1 comes from limit(1), and the wish for one object travels in the Accept header.
  EXPECT_EQ(sent.queryText(), "select=*&id=eq.u1&limit=1");
  EXPECT_EQ(sent.header("Accept"), kSingleObject);
  EXPECT_EQ(sent.header("apikey"), fake.key());
  // Two credentials go out side by side: the project key in apikey, and the signed-in user's
  // access token as the bearer.
  EXPECT_EQ(sent.header("Authorization"), "Bearer " + session.accessToken);
}

TEST_F(RestQueryTest, WithoutASessionTheKeyIsTheBearer) {
  // Naming a table is enough to make it exist, empty. A table that was not named is answered with
  // 404, as the test of unknown tables shows.
  fake.table("organization");
  run(client().from("organization").select("id").execute());
  // There was no signIn() in this test, so the client has no access token and puts the key in its
  // place.
  EXPECT_EQ(fake.requests().back().header("Authorization"), std::string("Bearer ") + fake.key());
}

TEST_F(RestQueryTest, PagedInQueryGoesOutEncodedInOrder) {
  seedOrganizations();
  const Json rows =
      run(client().from("organization").select("*").in("id", {1, 2}).order("id").offset(500).limit(500).execute());
  // Ids 1 and 2 both match, but an offset of 500 skips past them. A page beyond the end is an
  // empty array, not null and not an error.
  EXPECT_EQ(rows, Json::array());
  const auto& sent = fake.requests().back();
  // queryText() gives the decoded form and rawQuery the encoded one. Numbers in the list stay
  // unquoted, and order() without options is still written out in full, as ascending with nulls
  // last.
  EXPECT_EQ(sent.queryText(), "select=*&id=in.(1,2)&order=id.asc.nullslast&offset=500&limit=500");
  // The list syntax travels percent-encoded.
  EXPECT_NE(sent.rawQuery.find("id=in.%281%2C2%29"), std::string::npos) << sent.rawQuery;
}

TEST_F(RestQueryTest, FiltersOrderAndPagingSelectTheRightRows) {
  seedOrganizations();
  // Ids 1 to 4 pass the filter and sort descending to 4, 3, 2, 1. The offset skips 4 and the limit
  // takes the next two, which leaves 3 and 2. Filtering and sorting must come before paging, or
  // other rows would be cut off.
  const Json rows = run(client()
                            .from("organization")
                            .select("id")
                            .in("id", {1, 2, 3, 4})
                            .order("id", {false, false})
                            .offset(1)
                            .limit(2)
                            .execute());
  EXPECT_EQ(idsOf(rows), (std::vector<Json>{3, 2}));
  EXPECT_EQ(rows[0], Json({{"id", 3}}));  // only the selected column
}

TEST_F(RestQueryTest, FilterValues) {
  auto& rows = fake.table("landing");
  // The comma in this name and the parentheses in "East (old)" are part of the in.(...) syntax, so
  // these rows are found only if the texts are quoted. The counts are the integer 2 here and the
  // real 2.0 in row c, which eq 2 must treat as equal.
  rows.push_back({{"id", "a"}, {"name", "North, upper"}, {"deleted_at", nullptr}, {"count", 2}});
  rows.push_back({{"id", "b"}, {"name", "South"}, {"deleted_at", "2025-01-01T00:00:00Z"}, {"count", 10}});
  rows.push_back({{"id", "c"}, {"name", "East (old)"}, {"deleted_at", nullptr}, {"count", 2.0}});

  struct Case {
    const char* what;
    // Takes the prepared query and returns it with the filters of the case added, so the loop can
    // share the table, the columns and the order.
    std::function<remote_db::TableQuery(remote_db::TableQuery)> filter;
    std::vector<Json> ids;
  };
  const std::vector<Case> cases = {
      {"eq text", [](auto q) { return q.eq("name", "South"); }, {"b"}},
      {"eq number matches integer and real", [](auto q) { return q.eq("count", 2); }, {"a", "c"}},
      {"is null", [](auto q) { return q.isNull("deleted_at"); }, {"a", "c"}},
      {"in with quoted texts", [](auto q) { return q.in("name", {"North, upper", "East (old)"}); }, {"a", "c"}},
      {"two filters", [](auto q) { return q.isNull("deleted_at").eq("count", 2).eq("id", "c"); }, {"c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Ordering by id makes the result independent of how rows are stored, so the expected lists
    // can be written as a, b, c.
    auto query = c.filter(client().from("landing").select("id").order("id"));
    EXPECT_EQ(idsOf(run(query.execute())), c.ids);
  }
}

TEST_F(RestQueryTest, InListsQuoteEveryTextSoEmptyAndSpecialTextsStayValues) {
  auto& rows = fake.table("forwarder_load_log");
  rows.push_back({{"id", 1}, {"forwarder_load_id", "8d0f7a52-1c4e-4d0e-9a51-3b7f2c6d9e10"}});
  // A row whose text is really empty. It must be found by the empty entry of the list, which would
  // vanish if it were sent without quotes.
  rows.push_back({{"id", 2}, {"forwarder_load_id", ""}});
  rows.push_back({{"id", 3}, {"forwarder_load_id", "say \"hi\", \\o/"}});
  rows.push_back({{"id", 4}, {"forwarder_load_id", "other"}});

  const Json found = run(client()
                             .from("forwarder_load_log")
                             .select("id")
                             .in("forwarder_load_id", {"8d0f7a52-1c4e-4d0e-9a51-3b7f2c6d9e10", "", "say \"hi\", \\o/"})
                             .order("id")
                             .execute());

  // Row 4 holds a text that is not in the list and is the one left out.
  EXPECT_EQ(idsOf(found), (std::vector<Json>{1, 2, 3}));
  // Inside the quotes, a quote and a backslash each get a backslash in front. The text say "hi",
  // \o/ therefore goes out as "say \"hi\", \\o/", and its comma does not split the list.
  EXPECT_EQ(fake.requests().back().queryText(),
            R"(select=id&forwarder_load_id=in.("8d0f7a52-1c4e-4d0e-9a51-3b7f2c6d9e10","","say \"hi\", \\o/")&order=id.asc.nullslast)");
}

TEST_F(RestQueryTest, NullsSortFirstOrLastAsAsked) {
  auto& rows = fake.table("application_release");
  rows.push_back({{"id", 1}, {"version", 2}});
  rows.push_back({{"id", 2}, {"version", nullptr}});
  rows.push_back({{"id", 3}, {"version", 5}});
  struct Case {
    // The first flag is ascending, the second puts nulls first.
    remote_db::OrderOptions options;
    std::vector<Json> ids;
  };
  // The versions are 2 for id 1, null for id 2 and 5 for id 3. With {false, true} the null comes
  // first, then 5, then 2, giving ids 2, 3, 1. The place of the null follows its own flag and does
  // not flip with the direction.
  for (const auto& c : std::vector<Case>{{{true, false}, {1, 3, 2}},
                                         {{true, true}, {2, 1, 3}},
                                         {{false, false}, {3, 1, 2}},
                                         {{false, true}, {2, 3, 1}}}) {
    const Json found = run(client().from("application_release").select("id").order("version", c.options).execute());
    EXPECT_EQ(idsOf(found), c.ids) << fake.requests().back().queryText();
  }
}

TEST_F(RestQueryTest, EmbeddedRelationsComeBackNested) {
  // Each entry reads table, column, referenced table, referenced column. The backend needs these
  // links to resolve the nested parts of the select below.
  fake.rest().addForeignKey({"organization_member", "system_user_id", "system_user", "id"});
  fake.rest().addForeignKey({"organization_member_role", "organization_member_id", "organization_member", "id"});
  fake.rest().addForeignKey({"organization_member_role", "role_id", "role", "id"});
  fake.table("system_user").push_back({{"id", "u1"}, {"email", "a@x"}, {"type", "harvester"}, {"metadata", nullptr}});
  fake.table("system_user").push_back({{"id", "u2"}, {"email", "b@x"}, {"type", "forwarder"}, {"metadata", nullptr}});
  fake.table("role").push_back({{"id", 9}, {"identifier", "org.admin"}, {"name", "Admin"}});
  auto& members = fake.table("organization_member");
  members.push_back({{"id", 1}, {"created_at", "2025-01-01T00:00:00Z"}, {"organization_id", 7}, {"system_user_id", "u1"},
                     {"name", "Harv"}, {"model", nullptr}, {"deleted_at", nullptr}});
  members.push_back({{"id", 2}, {"created_at", "2025-01-02T00:00:00Z"}, {"organization_id", 7}, {"system_user_id", "u2"},
                     {"name", nullptr}, {"model", "X"}, {"deleted_at", nullptr}});
  // This member belongs to the organization too, but its deleted_at is set, so the isNull filter
  // drops it from the answer.
  members.push_back({{"id", 3}, {"created_at", "2025-01-03T00:00:00Z"}, {"organization_id", 7}, {"system_user_id", "u2"},
                     {"name", nullptr}, {"model", nullptr}, {"deleted_at", "2025-02-01T00:00:00Z"}});
  // Member 1 gets the one role; member 2 has none, which shows how an embedded list without
  // entries comes back.
  fake.table("organization_member_role").push_back({{"organization_member_id", 1}, {"role_id", 9}});

  // The column list is written with spaces for reading, and the client removes them: the query
  // text checked below has none.
  const Json rows = run(client()
                            .from("organization_member")
                            .select("id, created_at, organization_id, system_user_id, name, model, "
                                    "system_user:system_user_id(email, type), "
                                    "organization_member_role(role:role_id(identifier, name))")
                            .eq("organization_id", 7)
                            .isNull("deleted_at")
                            .execute());

  EXPECT_EQ(fake.requests().back().queryText(),
            "select=id,created_at,organization_id,system_user_id,name,model,system_user:system_user_id(email,type),"
            "organization_member_role(role:role_id(identifier,name))&organization_id=eq.7&deleted_at=is.null");
  // The shape follows the direction of the foreign key. A member points to one user, so
  // system_user is an object; roles point back to the member, so organization_member_role is an
  // array, empty for member 2. Columns that were not selected, such as deleted_at, are absent even
  // when a filter uses them.
  const Json expected = Json::parse(R"([
    {"id": 1, "created_at": "2025-01-01T00:00:00Z", "organization_id": 7, "system_user_id": "u1", "name": "Harv",
     "model": null, "system_user": {"email": "a@x", "type": "harvester"},
     "organization_member_role": [{"role": {"identifier": "org.admin", "name": "Admin"}}]},
    {"id": 2, "created_at": "2025-01-02T00:00:00Z", "organization_id": 7, "system_user_id": "u2", "name": null,
     "model": "X", "system_user": {"email": "b@x", "type": "forwarder"}, "organization_member_role": []}
  ])");
  EXPECT_EQ(rows, expected);
}

TEST_F(RestQueryTest, StarWithAnEmbeddedColumnOfTheReferencedTable) {
  // The select names the referenced table itself, without an alias or a key column, so this link
  // is what ties the two tables together. The star still returns the key column next to the
  // embedded object.
  fake.rest().addForeignKey({"application_setting_proposal", "application_setting_metadata_id",
                             "application_setting_metadata", "id"});
  fake.table("application_setting_metadata").push_back({{"id", 4}, {"path", "printer.speed"}});
  fake.table("application_setting_proposal").push_back({{"id", "p1"}, {"application_setting_metadata_id", 4}});
  const Json rows = run(client().from("application_setting_proposal").select("*, application_setting_metadata(path)").execute());
  EXPECT_EQ(rows, Json::parse(R"([{"id": "p1", "application_setting_metadata_id": 4,
                                   "application_setting_metadata": {"path": "printer.speed"}}])"));
}

TEST_F(RestQueryTest, SingleAndMaybeSingleAnswers) {
  // User u1 has one matching row, u2 has two, and "nobody" has none: the three cases that single()
  // and maybeSingle() must tell apart.
  auto& rows = fake.table("machine_feature");
  rows.push_back({{"id", 1}, {"machine_system_user_id", "u1"}, {"feature", "arm"}, {"enabled", true}});
  rows.push_back({{"id", 2}, {"machine_system_user_id", "u2"}, {"feature", "arm"}, {"enabled", false}});
  rows.push_back({{"id", 3}, {"machine_system_user_id", "u2"}, {"feature", "arm"}, {"enabled", true}});
  // Returns a fresh query for each use, which the caller finishes with single() or maybeSingle().
  auto query = [&](const char* user) {
    return client().from("machine_feature").select("enabled").eq("machine_system_user_id", user).eq("feature", "arm");
  };

  EXPECT_EQ(run(query("u1").maybeSingle()), Json({{"enabled", true}}));
  // maybeSingle() turns the absence of a row into an empty optional instead of an error.
  EXPECT_EQ(run(query("nobody").maybeSingle()), std::nullopt);
  // single() refuses no rows and two rows alike, with the same status and code.
  for (const char* user : {"nobody", "u2"}) {
    SCOPED_TRACE(user);
    auto single = failureOf([&] { run(query(user).single()); });
    EXPECT_EQ(single.status(), 406);
    EXPECT_EQ(single.serviceCode(), "PGRST116");
  }
  // maybeSingle() forgives only absence. Two rows for u2 remain an error, so an ambiguous match is
  // not reduced to one of its rows.
  auto several = failureOf([&] { run(query("u2").maybeSingle()); });
  EXPECT_EQ(several.serviceCode(), "PGRST116");
}

TEST_F(RestQueryTest, BulkUpsertIgnoringDuplicatesKeepsExistingRows) {
  fake.table("machine_event").push_back({{"id", "e1"}, {"type", "old"}, {"count", 1}});
  const Json events = Json::parse(R"([{"id": "e1", "type": "new", "count": 3}, {"id": "e2", "type": "b", "count": 1}])");

  // The second argument names the column that decides what a duplicate is; true makes the backend
  // skip duplicates instead of merging them.
  const Json answer = run(client().from("machine_event").upsert(events, "id", true).execute());

  // Nothing was selected after the write, so no rows are asked back and the answer is null.
  EXPECT_TRUE(answer.is_null());
  const auto& sent = fake.requests().back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/rest/v1/machine_event");
  // The column list is taken from the keys of the rows, quoted and in the order the rows give
  // them.
  EXPECT_EQ(sent.queryText(), R"(on_conflict=id&columns="id","type","count")");
  EXPECT_EQ(sent.header("Prefer"), "resolution=ignore-duplicates");
  EXPECT_EQ(sent.json(), events);
  // Row e1 keeps its old type and count, and e2 is added: a duplicate is skipped without stopping
  // the rest of the batch.
  EXPECT_EQ(fake.table("machine_event"),
            (std::vector<Json>{{{"id", "e1"}, {"type", "old"}, {"count", 1}},
                               {{"id", "e2"}, {"type", "b"}, {"count", 1}}}));
}

TEST_F(RestQueryTest, AnEmptyListOfRowsSendsNoColumnList) {
  fake.table("machine_event");
  // Without rows there are no keys to build a column list from, so that parameter is left out
  // while on_conflict stays.
  run(client().from("machine_event").upsert(Json::array(), "id", true).execute());
  EXPECT_EQ(fake.requests().back().queryText(), "on_conflict=id");
  run(client().from("machine_event").insert(Json::array()).execute());
  EXPECT_EQ(fake.requests().back().queryText(), "");
  // The request is still sent, with an empty array as its body.
  EXPECT_EQ(fake.requests().back().body.toStdString(), "[]");
}

TEST_F(RestQueryTest, UpsertMergingAnswersTheStoredRowAsOneObject) {
  fake.table("log_match_criteria").push_back({{"id", "c1"}, {"name", "old"}, {"radius_meters", 5}});
  const Json criterion = {{"id", "c1"}, {"name", "new"}, {"radius_meters", nullptr}};

  // Without the third argument an upsert merges into the existing row. Calling select() on a write
  // asks for the stored row, and single() unwraps it from its array.
  const Json stored = run(client().from("log_match_criteria").upsert(criterion, "id").select("*").single());

  // The null replaces the old radius of 5: a member sent as null is written, not passed over.
  EXPECT_EQ(stored, criterion);
  const auto& sent = fake.requests().back();
  // A single object as the body brings no column list, unlike the array of rows in the bulk
  // upsert.
  EXPECT_EQ(sent.queryText(), "on_conflict=id&select=*");
  EXPECT_EQ(sent.header("Prefer"), "resolution=merge-duplicates, return=representation");
  EXPECT_EQ(sent.header("Accept"), kSingleObject);
  EXPECT_EQ(fake.table("log_match_criteria").size(), 1u);
}

TEST_F(RestQueryTest, InsertOfAnExistingKeyIsRefusedAndWritesNothing) {
  fake.table("application_setting").push_back({{"id", "s1"}, {"value", "1"}});
  // The new row s2 stands before the existing s1, so a backend that wrote row by row would already
  // have stored s2 when it reached the conflict. The size check below proves that it did not.
  const Json rows = Json::parse(R"([{"id": "s2", "value": "2"}, {"id": "s1", "value": "3"}])");
  auto error = failureOf([&] { run(client().from("application_setting").insert(rows).execute()); });
  EXPECT_EQ(error.status(), 409);
  // PostgreSQL's code for a violated unique constraint.
  EXPECT_EQ(error.serviceCode(), "23505");
  EXPECT_EQ(fake.table("application_setting").size(), 1u);
  EXPECT_EQ(fake.requests().back().queryText(), R"(columns="id","value")");
}

TEST_F(RestQueryTest, PatchUpdatesOnlyTheFilteredRows) {
  auto& rows = fake.table("application_setting_proposal");
  rows.push_back({{"id", "p1"}, {"status", "pending"}, {"resolved_at", nullptr}});
  rows.push_back({{"id", "p2"}, {"status", "pending"}, {"resolved_at", nullptr}});
  const Json change = {{"status", "accepted"}, {"resolved_at", "2025-03-01T08:00:00.000Z"}};

  EXPECT_TRUE(run(client().from("application_setting_proposal").update(change).eq("id", "p1").execute()).is_null());

  const auto& sent = fake.requests().back();
  EXPECT_EQ(sent.method, "PATCH");
  EXPECT_EQ(sent.path, "/rest/v1/application_setting_proposal");
  // The filter travels in the URL and the new values in the body. The filter is what keeps p2
  // pending.
  EXPECT_EQ(sent.queryText(), "id=eq.p1");
  EXPECT_EQ(sent.json(), change);
  // header() gives an empty text for a header that was not sent. An update without select() sends
  // no Prefer, which fits its null answer.
  EXPECT_EQ(sent.header("Prefer"), "");
  EXPECT_EQ(fake.table("application_setting_proposal")[0].at("status"), "accepted");
  EXPECT_EQ(fake.table("application_setting_proposal")[1].at("status"), "pending");
}

TEST_F(RestQueryTest, RemoteProcedureWithPaging) {
  // Filled by the handler below, which captures it by reference, so it must outlive the call.
  Json params;
  // The handler returns the full 1000 rows and ignores paging; the backend cuts the page out of
  // its result.
  fake.onRpc("list_org_harvest_objects", [&](const fake_backend::RpcRequest& request) {
    params = request.params;
    Json rows = Json::array();
    for (int i = 0; i < 1000; ++i) rows.push_back({{"harvest_object_id", i}});
    return rows;
  });

  const Json page = run(client().rpc("list_org_harvest_objects", {{"p_organization_id", 7}}).offset(900).limit(900).execute());

  // From offset 900 only 100 of the 1000 rows remain, although the limit would allow 900. Ids
  // count from 0, so the page starts with id 900.
  ASSERT_EQ(page.size(), 100u);
  EXPECT_EQ(page[0].at("harvest_object_id"), 900);
  EXPECT_EQ(params, Json({{"p_organization_id", 7}}));
  const auto& sent = fake.requests().back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/rest/v1/rpc/list_org_harvest_objects");
  // Paging goes in the URL, apart from the procedure's parameters, so the body holds nothing but
  // those.
  EXPECT_EQ(sent.queryText(), "offset=900&limit=900");
  EXPECT_EQ(sent.body.toStdString(), R"({"p_organization_id":7})");
}

TEST_F(RestQueryTest, ProcedureParametersKeepTheirOrder) {
  fake.onRpc("create_landing", [](const fake_backend::RpcRequest&) { return Json(nullptr); });
  // Members must go out in the order they were added. Sorted keys would put p_name before
  // p_organization_id, and the comparison of the body text would catch that. A null parameter is
  // sent as null, not left out.
  Json params = Json::object();
  params["p_id"] = "l1";
  params["p_organization_id"] = 7;
  params["p_name"] = nullptr;
  run(client().rpc("create_landing", params).execute());
  EXPECT_EQ(fake.requests().back().body.toStdString(), R"({"p_id":"l1","p_organization_id":7,"p_name":null})");
}

TEST_F(RestQueryTest, UnknownTableOrProcedureIsAnErrorAnswer) {
  // An unknown table and an unknown procedure share status 404, so the service code is what tells
  // them apart.
  auto table = failureOf([&] { run(client().from("nothing").select().execute()); });
  EXPECT_EQ(table.status(), 404);
  EXPECT_EQ(table.serviceCode(), "PGRST205");
  auto procedure = failureOf([&] { run(client().rpc("nothing").execute()); });
  EXPECT_EQ(procedure.status(), 404);
  EXPECT_EQ(procedure.serviceCode(), "PGRST202");
  // A handler that breaks answers an internal error instead of taking the fake down.
  fake.onRpc("broken", [](const fake_backend::RpcRequest& request) -> Json { return request.params.at("p_missing"); });
  auto broken = failureOf([&] { run(client().rpc("broken").execute()); });
  EXPECT_EQ(broken.status(), 500);
  EXPECT_EQ(broken.serviceCode(), "XX000");
}

}  // namespace
