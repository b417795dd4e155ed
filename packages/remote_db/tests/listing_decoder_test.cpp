// Listing answers read element by element: the same rows, and the same
// errors in the same order of precedence, as decoding the whole answer
// first and reading its rows after.
#include <gtest/gtest.h>

#include "fake_backend_fixture.h"
#include "remote_db/dao/listing_decoder.h"
#include "remote_db/dao/remote_organization_dao.h"
#include "remote_db/json_fields.h"

using remote_db::Json;
using remote_db::OrgHarvestObjectRow;
using remote_db::ResponseFormatError;
using remote_db_test::FakeBackendTest;

namespace {

// parseJson gets this request name alone, decodeListing gets it with "the answer to " in front;
// the two must still produce identical error texts.
const std::string kWhat = "POST /rest/v1/rpc/list_org_harvest_objects";
// Names the list in errors about its shape or rows, as in "list_org_harvest_objects: the answer is
// not a list".
const std::string kList = "list_org_harvest_objects: the answer";

// The rows of a listing answer, or the text of the error it ends in.
struct Outcome {
  // Empty when `error` is set.
  std::vector<OrgHarvestObjectRow> rows;
  std::string error;
};

// Only a ResponseFormatError becomes an outcome; other exceptions fail the test. Rows read before
// the error are lost with the exception, so an outcome holds rows or an error, not both.
template <typename Decode>
Outcome outcomeOf(Decode decode) {
  try {
    return {decode(), ""};
  } catch (const ResponseFormatError& e) {
    return {{}, e.what()};
  }
}

// The reference for the comparison. The whole text is parsed before a row is read, so a syntax or
// depth error anywhere wins over a bad field in an earlier row.
Outcome wholeTree(const QByteArray& body) {
  return outcomeOf([&] {
    const Json page = remote_db::BackendClient::parseJson(body, kWhat);
    return remote_db::json_fields::listOf(page, kList, OrgHarvestObjectRow::fromJson);
  });
}

// The decoder under test. It has to give the same outcome as wholeTree although it meets the rows
// while the rest of the text is still unread.
Outcome elementWise(const QByteArray& body) {
  return outcomeOf([&] { return remote_db::decodeListing<OrgHarvestObjectRow>(body, "the answer to " + kWhat, kList); });
}

// The id runs through several fields, so mixed-up rows show: listedRow(2) has object_key 1002,
// "Norra 2" and "OBJ2". Some fields are null, and log_count is a whole number in floating-point
// form.
Json listedRow(int id) {
  return {{"harvest_object_id", id},   {"machine_id", 17},
          {"object_key", 1000 + id},   {"object_name", "Norra " + std::to_string(id)},
          {"contract_number", "K-1"},  {"object_user_id", "OBJ" + std::to_string(id)},
          {"machine_name", nullptr},   {"machine_model", "Scorpion"},
          {"start_date", "2025-03-01T08:15:30.250Z"}, {"end_date", nullptr},
          {"stem_count", 4321},        {"log_count", 12345.0},
          {"latitude", 63.8},          {"longitude", nullptr}};
}

QByteArray text(const Json& json) { return QByteArray::fromStdString(json.dump()); }

TEST(ListingDecoderTest, RowsAndErrorsAreThoseOfTheWholeTree) {
  Json badField = Json::array({listedRow(1), listedRow(2)});
  // The second row is the bad one, so a good row has already been read when the error is met.
  badField[1]["stem_count"] = "many";
  Json secret = Json::array({listedRow(1)});
  secret[0]["object_name"] = "SECRET-NAME";
  const QByteArray secretText = text(secret);
  struct Case {
    const char* name;
    QByteArray body;
  };
  // chopped(1) drops the closing bracket, so a bad field is followed by broken text; the later
  // syntax error must win, and likewise the 300-level element after a bad field. A reader going
  // element by element therefore has to read on to the end before it reports a bad field. The
  // "broken text" case keeps 8 bytes from SECRET on and so ends in "SECRET-N". 257 and 256 levels
  // lie on either side of the depth limit.
  for (const Case& c : std::vector<Case>{
           {"rows", text(Json::array({listedRow(1), listedRow(2), listedRow(3)}))},
           {"no rows", "[ ]"},
           {"empty body", ""},
           {"null", "null"},
           {"an object", text(listedRow(1))},
           {"a number", "5"},
           {"an element that is not an object", "[1]"},
           {"an element that is a list", "[[]]"},
           {"an element with a bad field", text(badField)},
           {"a bad element before broken text", text(badField).chopped(1)},
           {"a bad element before text nested too deeply",
            text(badField).chopped(1) + "," + QByteArray(300, '[') + QByteArray(300, ']') + "]"},
           {"broken text", secretText.left(secretText.indexOf("SECRET") + 8)},
           {"text after the list", "[] []"},
           {"nested too deeply", QByteArray(257, '[') + QByteArray(257, ']')},
           {"an object nested too deeply", "{\"a\":" + QByteArray(300, '[') + QByteArray(300, ']') + "}"},
           {"nested to the bound", QByteArray(256, '[') + QByteArray(256, ']')},
       }) {
    SCOPED_TRACE(c.name);
    const Outcome expected = wholeTree(c.body);
    const Outcome read = elementWise(c.body);
    EXPECT_EQ(read.error, expected.error);
    EXPECT_EQ(read.rows, expected.rows);
    // Matters for the broken text, the one case that holds the word: its error must not quote what
    // was read.
    EXPECT_EQ(read.error.find("SECRET"), std::string::npos) << read.error;
  }
  // Equal outcomes could also mean that both decoders lost the same rows, so the count is checked
  // on its own.
  EXPECT_EQ(elementWise(text(Json::array({listedRow(1), listedRow(2), listedRow(3)}))).rows.size(), 3u);
}

// A detail page with two stems, each with a coordinate and a log.
Json detailPage() {
  // A braced list of key-value pairs becomes a JSON object, so the lists are spelled out with
  // Json::array. harvest_sub_objects is null and sub_objects is missing, so the plain page covers
  // both forms of an absent part.
  Json page = {{"machine", {{"id", 17}, {"machine_key", "M17"}}},
               {"harvest_object", {{"id", 500}}},
               {"harvest_sub_objects", nullptr},
               {"object_definition", {{"machine_id", 17}, {"object_key", 4}}},
               {"species_group_definitions", Json::array({{{"species_group_key", 1}}})},
               {"stems", Json::array()},
               {"stem_coordinates", Json::array()},
               {"logs", Json::array()},
               {"next_after_stem_number", 2}};
  for (int stem = 1; stem <= 2; ++stem) {
    // The list inside the stem checks that the row reader does not take an inner bracket for the
    // end of the row or of the stems.
    page["stems"].push_back({{"stem_number", stem}, {"nested", {{"list", Json::array({1, 2})}}}});
    page["stem_coordinates"].push_back({{"stem_number", stem}, {"latitude", 62.5}});
    page["logs"].push_back({{"stem_number", stem}, {"log_key", 1}, {"top_ob", nullptr}});
  }
  return page;
}

// A detail page read whole (as getObjectDetail reads it) or in two passes:
// the same parts, or the same error.
struct DetailOutcome {
  // The parts outside the three row lists, gathered in one JSON list and compared by position.
  Json head;
  // Each row is tagged with the list it came from, so a log reported as a stem would not compare
  // equal.
  std::vector<std::pair<remote_db::DetailRowList, Json>> rows;
  std::string error;
};

// The reference: the page is parsed and converted as a whole before anything is stored, so an
// outcome with an error has a null head and no rows.
DetailOutcome wholePage(const QByteArray& body) {
  using remote_db::DetailRowList;
  DetailOutcome outcome;
  try {
    const auto page = remote_db::OrgObjectDetailPage::fromJson(remote_db::BackendClient::parseJson(body, kWhat));
    // The order of these parts must match the one in twoPasses. A page without a cursor puts null
    // in the last place.
    outcome.head = {page.machine, page.harvestObject, page.objectDefinition, page.harvestSubObjects,
                    page.subObjects, page.speciesGroupDefinitions, page.classifiedProductDefinitions,
                    page.nextAfterStemNumber ? Json(*page.nextAfterStemNumber) : Json()};
    // Stems, then coordinates, then logs: twoPasses asks for the lists in this order, and the rows
    // are compared in order.
    for (const Json& row : page.stems) outcome.rows.emplace_back(DetailRowList::stems, row);
    for (const Json& row : page.stemCoordinates) outcome.rows.emplace_back(DetailRowList::stemCoordinates, row);
    for (const Json& row : page.logs) outcome.rows.emplace_back(DetailRowList::logs, row);
  } catch (const ResponseFormatError& e) {
    outcome.error = e.what();
  }
  return outcome;
}

// The first pass reads everything but the rows, the second hands the rows to a callback one by
// one. What the first pass stores stays in the outcome if the second throws, so a page matches
// wholePage's empty outcome only if its errors come up in the first pass.
DetailOutcome twoPasses(const QByteArray& body) {
  using remote_db::DetailRowList;
  DetailOutcome outcome;
  try {
    // This local hides the text() helper. It holds the parsed head and the body that the second
    // pass reads from.
    const auto text = remote_db::readDetailHead(body, "the answer to " + kWhat);
    const auto& page = text.head;
    // The head has the same row lists as a whole page; they must stay empty, since the rows are
    // left to the second pass.
    EXPECT_TRUE(page.stems.empty() && page.stemCoordinates.empty() && page.logs.empty());
    outcome.head = {page.machine, page.harvestObject, page.objectDefinition, page.harvestSubObjects,
                    page.subObjects, page.speciesGroupDefinitions, page.classifiedProductDefinitions,
                    page.nextAfterStemNumber ? Json(*page.nextAfterStemNumber) : Json()};
    // One list at a time, as a text out of order is read.
    for (DetailRowList list : {DetailRowList::stems, DetailRowList::stemCoordinates, DetailRowList::logs}) {
      // Reads the body again for each list and asks for that list alone, so the rows come out in a
      // fixed order however the text arranges them.
      remote_db::readDetailRows(text.body, "the page", {list}, [&](DetailRowList read, const Json& row) {
        outcome.rows.emplace_back(read, row);
      });
    }
  } catch (const ResponseFormatError& e) {
    outcome.error = e.what();
  }
  return outcome;
}

TEST(DetailPageReaderTest, TwoPassesReadWhatTheWholePageHolds) {
  // Each call starts from a new detailPage(), so a case differs from the good page in one key.
  const auto with = [](const char* key, Json value) {
    Json page = detailPage();
    page[key] = std::move(value);
    return text(page);
  };
  const auto without = [](const char* key) {
    Json page = detailPage();
    page.erase(key);
    return text(page);
  };
  Json secret = detailPage();
  // In the last log, so the text cut there still has complete stems and coordinates before the
  // break. The first pass has to find the error behind them.
  secret["logs"][1]["note"] = "SECRET-NOTE";
  const QByteArray secretText = text(secret);
  struct Case {
    const char* name;
    QByteArray body;
  };
  // The deep log is put in by replacing text, which works because dump() writes an empty list as
  // "logs":[] without spaces. The stems [{}, 1] have a good row before the bad one; as the rows
  // are compared too, the good one must not be handed out before the error.
  for (const Case& c : std::vector<Case>{
           {"a page", text(detailPage())},
           {"row lists null or missing", text(Json{{"machine", {{"id", 1}}},
                                                   {"harvest_object", Json::object()},
                                                   {"object_definition", Json::object()},
                                                   {"stems", nullptr}})},
           {"empty body", ""},
           {"a list", "[]"},
           {"no machine", without("machine")},
           {"a machine that is not an object", with("machine", 5)},
           {"stems that are not a list", with("stems", {{"a", 1}})},
           {"a stem that is not an object", with("stems", Json::array({Json::object(), 1}))},
           {"a log that is a list", with("logs", Json::array({Json::array()}))},
           {"sub-objects with an element that is not an object", with("sub_objects", Json::array({"x"}))},
           {"a cursor that is not a number", with("next_after_stem_number", "next")},
           {"a log nested too deeply",
            with("logs", Json::array()).replace("\"logs\":[]", "\"logs\":[" + QByteArray(300, '[') + QByteArray(300, ']') + "]")},
           {"broken text", secretText.left(secretText.indexOf("SECRET") + 8)},
       }) {
    SCOPED_TRACE(c.name);
    const DetailOutcome expected = wholePage(c.body);
    const DetailOutcome read = twoPasses(c.body);
    EXPECT_EQ(read.error, expected.error);
    EXPECT_EQ(read.head, expected.head);
    // For a failing page both sides must be empty: a row delivered before the error counts as a
    // difference.
    EXPECT_EQ(read.rows, expected.rows);
    EXPECT_EQ(read.error.find("SECRET"), std::string::npos) << read.error;
  }
  // Two stems with one row in each of the three lists make six; this rules out that both readers
  // return nothing.
  EXPECT_EQ(twoPasses(text(detailPage())).rows.size(), 6u);
}

TEST(DetailPageReaderTest, TheOrderOfTheRowListsInTheTextIsTold) {
  // The test relies on Json keeping keys in the order they were added. With sorted keys this page
  // and detailPage() would give their row lists in the same order, and the two checks could not
  // differ.
  Json reversed = Json::object();
  for (const char* key : {"logs", "machine", "harvest_object", "object_definition", "stem_coordinates", "stems"}) {
    reversed[key] = detailPage()[key];
  }
  // detailPage() adds stems, stem_coordinates and logs in that order, which counts as in order;
  // the other page starts with logs and has the stems last.
  EXPECT_TRUE(remote_db::readDetailHead(text(detailPage()), "the page").rowListsInOrder);
  EXPECT_FALSE(remote_db::readDetailHead(text(reversed), "the page").rowListsInOrder);
}

class ListingOverTheWireTest : public FakeBackendTest {};

TEST_F(ListingOverTheWireTest, LargeAndHostileListingsThroughTheDao) {
  remote_db::RemoteOrganizationDao dao(client());
  // Pages of 900 rows (over 256 KB: read on the worker), then the last short page.
  fake.onRpc("list_org_harvest_objects", [](const fake_backend::RpcRequest&) {
    // The handler returns all 1000 rows for each request and the fake cuts out the page asked for:
    // 900 rows, then the remaining 100.
    Json all = Json::array();
    for (int i = 0; i < 1000; ++i) all.push_back(listedRow(i));
    return all;
  });
  const auto rows = run(dao.getOrgHarvestObjects(7));
  ASSERT_EQ(rows.size(), 1000u);
  // Row 999 comes from the second page, so this checks that the pages are joined in order and that
  // the last row survives the trip.
  EXPECT_EQ(rows[999], OrgHarvestObjectRow::fromJson(listedRow(999)));

  const std::string path = "/rest/v1/rpc/list_org_harvest_objects";
  const auto listingError = [&] {
    try {
      run(dao.getOrgHarvestObjects(7));
    } catch (const ResponseFormatError& e) {
      return std::string(e.what());
    }
    ADD_FAILURE() << "the listing was accepted";
    return std::string();
  };
  // Two million bytes in one page; the error about the depth must reach the caller of the DAO
  // unchanged.
  fake.addFault(fake_backend::Fault::rawAnswer(path, 200, QByteArray(1000000, '[') + QByteArray(1000000, ']')));
  EXPECT_EQ(listingError(), "the answer to POST " + path + " is nested deeper than 256 levels");
  fake.addFault(fake_backend::Fault::rawAnswer(path, 200, R"([{"object_name":"SECRET-NAME)"));
  const std::string broken = listingError();
  EXPECT_EQ(broken.find("SECRET"), std::string::npos) << broken;
  EXPECT_NE(broken.find("is not JSON (syntax error at byte"), std::string::npos) << broken;
  fake.addFault(fake_backend::Fault::rawAnswer(path, 200, R"({"rows":[]})"));
  // Valid JSON of the wrong shape. The error names the listing and not the request, as it comes
  // from reading the rows and not from parsing.
  EXPECT_EQ(listingError(), "list_org_harvest_objects: the answer is not a list");
}

}  // namespace
