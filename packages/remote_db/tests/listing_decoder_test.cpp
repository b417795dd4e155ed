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

const std::string kWhat = "POST /rest/v1/rpc/list_org_harvest_objects";
const std::string kList = "list_org_harvest_objects: the answer";

// The rows of a listing answer, or the text of the error it ends in.
struct Outcome {
  std::vector<OrgHarvestObjectRow> rows;
  std::string error;
};

template <typename Decode>
Outcome outcomeOf(Decode decode) {
  try {
    return {decode(), ""};
  } catch (const ResponseFormatError& e) {
    return {{}, e.what()};
  }
}

Outcome wholeTree(const QByteArray& body) {
  return outcomeOf([&] {
    const Json page = remote_db::BackendClient::parseJson(body, kWhat);
    return remote_db::json_fields::listOf(page, kList, OrgHarvestObjectRow::fromJson);
  });
}

Outcome elementWise(const QByteArray& body) {
  return outcomeOf([&] { return remote_db::decodeListing<OrgHarvestObjectRow>(body, "the answer to " + kWhat, kList); });
}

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
  badField[1]["stem_count"] = "many";
  Json secret = Json::array({listedRow(1)});
  secret[0]["object_name"] = "SECRET-NAME";
  const QByteArray secretText = text(secret);
  struct Case {
    const char* name;
    QByteArray body;
  };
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
    EXPECT_EQ(read.error.find("SECRET"), std::string::npos) << read.error;
  }
  EXPECT_EQ(elementWise(text(Json::array({listedRow(1), listedRow(2), listedRow(3)}))).rows.size(), 3u);
}

class ListingOverTheWireTest : public FakeBackendTest {};

TEST_F(ListingOverTheWireTest, LargeAndHostileListingsThroughTheDao) {
  remote_db::RemoteOrganizationDao dao(client());
  // Pages of 900 rows (over 256 KB: read on the worker), then the last short page.
  fake.onRpc("list_org_harvest_objects", [](const fake_backend::RpcRequest&) {
    Json all = Json::array();
    for (int i = 0; i < 1000; ++i) all.push_back(listedRow(i));
    return all;
  });
  const auto rows = run(dao.getOrgHarvestObjects(7));
  ASSERT_EQ(rows.size(), 1000u);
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
  fake.addFault(fake_backend::Fault::rawAnswer(path, 200, QByteArray(1000000, '[') + QByteArray(1000000, ']')));
  EXPECT_EQ(listingError(), "the answer to POST " + path + " is nested deeper than 256 levels");
  fake.addFault(fake_backend::Fault::rawAnswer(path, 200, R"([{"object_name":"SECRET-NAME)"));
  const std::string broken = listingError();
  EXPECT_EQ(broken.find("SECRET"), std::string::npos) << broken;
  EXPECT_NE(broken.find("is not JSON (syntax error at byte"), std::string::npos) << broken;
  fake.addFault(fake_backend::Fault::rawAnswer(path, 200, R"({"rows":[]})"));
  EXPECT_EQ(listingError(), "list_org_harvest_objects: the answer is not a list");
}

}  // namespace
