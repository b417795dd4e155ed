/*
 * Reads organizations, their members and invitations, harvest objects and stems from the backend
 * through the client, turning JSON answers into typed rows. Long listings are fetched page by page
 * in a loop: a page is requested at an offset, its rows are appended to the result, and
 * ListingPages decides from the new rows whether to stop, go on or fail. Object details take
 * another path, asking for one page after a given stem number and handing the answer's text to a
 * worker. The row decoders throw on lists and elements of the wrong shape, so such an answer fails
 * the whole call.
 */
#include "remote_db/dao/remote_organization_dao.h"

#include <iterator>
#include <utility>

#include "foundation/async.h"

#include "foundation/worker.h"
#include "remote_db/backend_client.h"
#include "remote_db/dao/listing_decoder.h"
#include "remote_db/json_fields.h"

namespace remote_db {
namespace f = json_fields;
namespace {

// Listing answers at least this large are decoded on a worker thread.
constexpr qsizetype kWorkerDecodeBytes = 256 * 1024;

// One page of a paged procedure as rows. The answer's text becomes rows
// element by element (never a tree of the whole page beside its text), on a
// worker when it is large.
template <typename Row>
QCoro::Task<std::vector<Row>> listingPage(BackendClient& client, const std::string& function, const Json& params,
                                          std::int64_t offset, std::int64_t limit) {
  // The label must be taken from the request before send() consumes it; it names the call in
  // decoding errors.
  Request request = client.rpc(function, params).offset(offset).limit(limit).request();
  std::string subject = "the answer to " + request.label();
  std::string listWhat = function + ": the answer";
  auto sending = client.send(std::move(request));
  Response response = co_await std::move(sending);
  // Below 262144 bytes the text is decoded right here, on the thread that resumed the coroutine;
  // an answer of exactly that size already goes to the worker.
  if (response.body.size() < kWorkerDecodeBytes) co_return decodeListing<Row>(response.body, subject, listWhat);
  // The closure owns the text and both names by move, so the worker depends on nothing in this
  // coroutine's frame and the large body is not copied.
  auto decoding = foundation::onWorker(
      [body = std::move(response.body), subject = std::move(subject), listWhat = std::move(listWhat)] {
        return decodeListing<Row>(body, subject, listWhat);
      });
  co_return co_await std::move(decoding);
}

// Moves the objects of one list out of the page, leaving emptied elements behind, so a key can be
// read this way only once. An absent or null list gives no rows; a value that is not a list, or an
// element that is not an object, throws.
std::vector<Json> rowsOf(Json& page, std::string_view key) {
  std::vector<Json> rows;
  auto it = page.find(key);
  if (it == page.end() || it->is_null()) return rows;
  if (!it->is_array()) throw ResponseFormatError("OrgObjectDetailPage: \"" + std::string(key) + "\" must be a list");
  rows.reserve(it->size());
  for (Json& element : *it) {
    if (!element.is_object()) {
      throw ResponseFormatError("OrgObjectDetailPage: an element of \"" + std::string(key) + "\" is not an object");
    }
    rows.push_back(std::move(element));
  }
  return rows;
}

// Returns a copy, so unlike rowsOf it leaves the page untouched.
Json objectOf(const Json& page, std::string_view key) {
  const Json& value = f::member(page, "OrgObjectDetailPage", key);
  f::requireObject(value, "OrgObjectDetailPage." + std::string(key));
  return value;
}

// The key of a listed row, by which a page that repeats the previous one is
// told apart.
std::int64_t listingKey(const OrganizationRow& row) { return row.id; }
std::int64_t listingKey(const OrgHarvestObjectRow& row) { return row.harvestObjectId; }
// The stem number is enough as a key here because these keys are compared only within one listing,
// which getObjectStems asks for a single machine and object key.
std::int64_t listingKey(const ObjectStemRow& row) { return row.stemNumber; }
std::int64_t listingKey(const SharedHarvestObjectRow& row) { return row.harvestObjectId; }

// The stop rule of a paged listing. A service that ignores the offset (or
// keeps answering full pages of the same rows) would be asked forever while
// the rows pile up: a page whose keys repeat the previous page's, or a full
// page past the bound on pages, fails the listing instead.
class ListingPages {
 public:
  ListingPages(std::string what, std::int64_t pageSize, std::int64_t maxPages)
      : _what(std::move(what)), _pageSize(pageSize), _maxPages(maxPages) {}

  // Takes the rows of the page just read, from `first` on; true when it was
  // the last page (not a full one: a page longer than asked for holds the
  // rest already).
  template <typename Row>
  bool lastPage(const std::vector<Row>& rows, std::size_t first) {
    // `rows` may hold the whole listing so far; only the part from `first` on belongs to the page
    // being judged. A wrong `first` would distort both the count and the comparison below.
    std::vector<std::int64_t> keys;
    keys.reserve(rows.size() - first);
    for (std::size_t i = first; i < rows.size(); ++i) keys.push_back(listingKey(rows[i]));
    ++_pages;
    // This test comes before the two failures, so a short or empty last page ends the listing
    // normally even at the page bound. With a page size of 100, 250 rows arrive as 100, 100 and
    // 50, and the third call returns true; exactly 200 rows need a third, empty page.
    if (static_cast<std::int64_t>(keys.size()) != _pageSize) return true;
    // The keys must match in number and order, and only the page directly before is remembered. On
    // the first page the remembered list is empty, so a full page cannot match it.
    if (keys == _previousKeys) {
      throw ResponseFormatError(_what + ": page " + std::to_string(_pages) +
                                " repeats the rows of the page before it (the offset is not taken)");
    }
    // With a bound of 3, a full third page throws, while a shorter third page has already returned
    // true above.
    if (_pages >= _maxPages) {
      throw ResponseFormatError(_what + ": still full after " + std::to_string(_pages) + " pages");
    }
    _previousKeys = std::move(keys);
    return false;
  }

 private:
  std::string _what;
  std::int64_t _pageSize;
  std::int64_t _maxPages;
  // Counts the page being judged too, so the page numbers in the error texts start at 1.
  std::int64_t _pages = 0;
  std::vector<std::int64_t> _previousKeys;
};

}  // namespace

// ---- rows ----

OrgHarvestObjectRow OrgHarvestObjectRow::fromJson(const Json& json) {
  // The values below are matched to the row's members by position. Swapping two neighbours of the
  // same type, such as latitude and longitude, would still compile and silently mix up the data.
  constexpr std::string_view row = "OrgHarvestObjectRow";
  return {f::number(json, row, "harvest_object_id"),
          f::number(json, row, "machine_id"),
          f::number(json, row, "object_key"),
          f::text(json, row, "object_name"),
          f::text(json, row, "contract_number"),
          f::text(json, row, "object_user_id"),
          f::textOrNull(json, row, "machine_name"),
          f::textOrNull(json, row, "machine_model"),
          f::dateTime(json, row, "start_date"),
          f::dateTimeOrNull(json, row, "end_date"),
          f::number(json, row, "stem_count"),
          f::number(json, row, "log_count"),
          f::realOrNull(json, row, "latitude"),
          f::realOrNull(json, row, "longitude")};
}

ObjectStemRow ObjectStemRow::fromJson(const Json& json) {
  constexpr std::string_view row = "ObjectStemRow";
  return {f::number(json, row, "stem_number"),       f::number(json, row, "species_group_key"),
          f::dateTime(json, row, "harvest_date"),    f::realOrNull(json, row, "machine_lat"),
          f::realOrNull(json, row, "machine_lon"),   f::realOrNull(json, row, "crane_lat"),
          f::realOrNull(json, row, "crane_lon"),     f::number(json, row, "log_count")};
}

SharedHarvestObjectRow SharedHarvestObjectRow::fromJson(const Json& json) {
  constexpr std::string_view row = "SharedHarvestObjectRow";
  // Unlike in OrgHarvestObjectRow, the stem and log counts may be null here and then become 0, so
  // a count of 0 does not tell "none" from "not given".
  return {f::number(json, row, "harvest_object_id"),
          f::number(json, row, "machine_id"),
          f::number(json, row, "object_key"),
          f::text(json, row, "object_name"),
          f::text(json, row, "contract_number"),
          f::text(json, row, "object_user_id"),
          f::number(json, row, "harvester_organization_id"),
          f::numberOrNull(json, row, "stem_count").value_or(0),
          f::numberOrNull(json, row, "log_count").value_or(0),
          f::textOrNull(json, row, "machine_name"),
          f::textOrNull(json, row, "machine_model"),
          f::realOrNull(json, row, "latitude"),
          f::realOrNull(json, row, "longitude")};
}

// Takes the JSON by value because rowsOf empties its lists while reading; a caller that passes a
// temporary pays for no copy of the rows.
OrgObjectDetailPage OrgObjectDetailPage::fromJson(Json json) {
  f::requireObject(json, "OrgObjectDetailPage");
  OrgObjectDetailPage page;
  page.machine = objectOf(json, "machine");
  page.harvestObject = objectOf(json, "harvest_object");
  page.objectDefinition = objectOf(json, "object_definition");
  page.harvestSubObjects = rowsOf(json, "harvest_sub_objects");
  page.subObjects = rowsOf(json, "sub_objects");
  page.speciesGroupDefinitions = rowsOf(json, "species_group_definitions");
  page.classifiedProductDefinitions = rowsOf(json, "classified_product_definitions");
  page.stems = rowsOf(json, "stems");
  page.stemCoordinates = rowsOf(json, "stem_coordinates");
  page.logs = rowsOf(json, "logs");
  // Still readable after the calls above, since they move out only the elements of their own
  // lists. It stays empty when there is no number to continue from.
  page.nextAfterStemNumber = f::numberOrNull(json, "OrgObjectDetailPage", "next_after_stem_number");
  return page;
}

// ---- organizations ----

QCoro::Task<bool> RemoteOrganizationDao::isPlatformAdmin() {
  // A failed call counts as "not an admin" instead of reaching the caller.
  // getOrganizationsForCurrentUser then falls back to the narrower listing by accessible ids.
  try {
    auto asking = client().rpc("has_global_permission", {{"p_permission_identifier", "organization.create"}}).execute();
    Json answer = co_await std::move(asking);
    // Only the JSON value true grants; the text "true", the number 1 or null give false.
    co_return answer.is_boolean() && answer.get<bool>();
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<std::set<std::int64_t>> RemoteOrganizationDao::accessibleIds() {
  auto asking = client().rpc("accessible_organization_ids").execute();
  Json answer = co_await std::move(asking);
  std::set<std::int64_t> ids;
  // An answer that is not a list counts as no accessible organizations, while a list with an
  // element that is not a number throws.
  if (!answer.is_array()) co_return ids;
  for (const Json& element : answer) {
    if (!element.is_number()) throw ResponseFormatError("accessible_organization_ids: an element is not a number");
    // f::number reads a member by key, so the bare element is wrapped in a small object to go
    // through the same number check as the row fields. The set drops repeated ids.
    ids.insert(f::number(Json{{"id", element}}, "accessible_organization_ids", "id"));
  }
  co_return ids;
}

QCoro::Task<std::vector<OrganizationRow>> RemoteOrganizationDao::getOrganizationsForCurrentUser() {
  std::vector<OrganizationRow> organizations;
  // Without a signed-in user the result is empty and no request is sent.
  if (!client().sessionUserId()) co_return organizations;
  auto askingAdmin = isPlatformAdmin();
  const bool admin = co_await std::move(askingAdmin);
  std::vector<Json> ids;
  if (!admin) {
    auto asking = accessibleIds();
    const std::set<std::int64_t> accessible = co_await std::move(asking);
    // Returning here avoids a query filtered by an empty id list. Admins skip this branch and read
    // the table without an id filter.
    if (accessible.empty()) co_return organizations;
    ids.assign(accessible.begin(), accessible.end());
  }
  ListingPages pages("organization", kOrganizationPage, client().options().maxListingPages);
  for (std::int64_t offset = 0;; offset += kOrganizationPage) {
    const std::size_t first = organizations.size();
    TableQuery query = client().from("organization");
    query.select("*");
    if (!admin) query.in("id", ids);
    // Each page is a separate query, so the offset is meaningful only with a fixed order. Without
    // sorting by id, rows could be repeated on one page and missing from another.
    query.order("id", {.ascending = true, .nullsFirst = false}).offset(offset).limit(kOrganizationPage);
    auto reading = query.execute();
    Json page = co_await std::move(reading);
    f::requireList(page, "organization: the answer");
    for (const Json& row : page) organizations.push_back(OrganizationRow::fromJson(row));
    // `first` was taken before this page's rows were appended, so only they are counted and
    // compared.
    if (pages.lastPage(organizations, first)) break;
  }
  co_return organizations;
}

QCoro::Task<std::vector<OrganizationMemberDetailsRow>> RemoteOrganizationDao::getOrganizationMembers(
    std::int64_t organizationId) {
  // One read brings each member together with its user's email and type and its roles through the
  // nested selections. Rows with a deletion time are left out.
  auto reading = client()
                     .from("organization_member")
                     .select("id, created_at, organization_id, system_user_id, name, model, "
                             "system_user:system_user_id(email, type), "
                             "organization_member_role(role:role_id(identifier, name))")
                     .eq("organization_id", organizationId)
                     .isNull("deleted_at")
                     .execute();
  Json rows = co_await std::move(reading);
  co_return f::listOf(rows, "organization_member: the answer", OrganizationMemberDetailsRow::fromJson);
}

QCoro::Task<std::vector<OrganizationInvitationRow>> RemoteOrganizationDao::getOrganizationInvitationsForOrganization(
    std::int64_t organizationId) {
  auto reading = client().from("organization_invitation").select("*").eq("organization_id", organizationId).execute();
  Json rows = co_await std::move(reading);
  co_return f::listOf(rows, "organization_invitation: the answer", OrganizationInvitationRow::fromJson);
}

// ---- harvest objects ----

template <typename Row>
QCoro::Task<std::vector<Row>> RemoteOrganizationDao::listAll(std::string function, Json params) {
  // The function name and parameters are taken by value so that they live in this coroutine's
  // frame. listingPage receives them by reference and uses them across its own suspension, which
  // is sound because each page is awaited before the loop goes on.
  std::vector<Row> rows;
  ListingPages pages(function, kListingPage, client().options().maxListingPages);
  for (std::int64_t offset = 0;; offset += kListingPage) {
    const std::size_t first = rows.size();
    auto asking = listingPage<Row>(client(), function, params, offset, kListingPage);
    std::vector<Row> page = co_await std::move(asking);
    // Taking over the first page's buffer saves moving its rows one by one; later pages are
    // appended. `first` is 0 in this case, so lastPage still sees the whole page.
    if (rows.empty()) {
      rows = std::move(page);
    } else {
      rows.insert(rows.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    }
    if (pages.lastPage(rows, first)) break;
  }
  co_return rows;
}

QCoro::Task<std::vector<OrgHarvestObjectRow>> RemoteOrganizationDao::getOrgHarvestObjects(std::int64_t organizationId) {
  // Not a coroutine itself: the argument is copied into the parameters at once and listAll's task
  // is handed on.
  return listAll<OrgHarvestObjectRow>("list_org_harvest_objects", {{"p_organization_id", organizationId}});
}

QCoro::Task<std::vector<ObjectStemRow>> RemoteOrganizationDao::getObjectStems(std::int64_t machineId,
                                                                            std::int64_t objectKey) {
  return listAll<ObjectStemRow>("get_org_object_stems", {{"p_machine_id", machineId}, {"p_object_key", objectKey}});
}

QCoro::Task<std::vector<SharedHarvestObjectRow>> RemoteOrganizationDao::listSharedHarvestObjects() {
  return listAll<SharedHarvestObjectRow>("list_shared_harvest_objects", Json::object());
}

QCoro::Task<OrgObjectDetailPage> RemoteOrganizationDao::getObjectDetail(std::int64_t machineId, std::int64_t objectKey,
                                                                        std::int64_t afterStemNumber) {
  // Asks for one page only, of at most kDetailStems by the limit sent, starting after the given
  // stem number. Going on to the next page is left to the caller, using the page's
  // nextAfterStemNumber.
  Json params = {{"p_machine_id", machineId},
                 {"p_object_key", objectKey},
                 {"p_after_stem_number", afterStemNumber},
                 {"p_limit", kDetailStems}};
  Request request = client().rpc("get_org_object_detail", std::move(params)).request();
  const std::string what = request.label();
  auto sending = client().send(std::move(request));
  Response response = co_await std::move(sending);
  // Decoding and splitting a page of thousands of rows would stall the event
  // loop: the bytes go to a worker, the page comes back moved.
  auto decoding = foundation::onWorker([body = std::move(response.body), what] {
    // Format errors pass through as they are, and any other standard exception from parsing or
    // splitting becomes a ResponseFormatError with the same text. Errors of send() arise outside
    // this block and keep their own type.
    try {
      return OrgObjectDetailPage::fromJson(BackendClient::parseJson(body, what));
    } catch (const ResponseFormatError&) {
      throw;
    } catch (const std::exception& e) {
      throw ResponseFormatError(e.what());
    }
  });
  co_return co_await std::move(decoding);
}

QCoro::Task<OrgObjectDetailText> RemoteOrganizationDao::getObjectDetailText(std::int64_t machineId,
                                                                            std::int64_t objectKey,
                                                                            std::int64_t afterStemNumber) {
  // The same procedure and parameters as in getObjectDetail; the two differ only in how the answer
  // is read, so a change to the request belongs in both.
  Json params = {{"p_machine_id", machineId},
                 {"p_object_key", objectKey},
                 {"p_after_stem_number", afterStemNumber},
                 {"p_limit", kDetailStems}};
  Request request = client().rpc("get_org_object_detail", std::move(params)).request();
  const std::string subject = "the answer to " + request.label();
  auto sending = client().send(std::move(request));
  Response response = co_await std::move(sending);
  // The text is read once here, on a worker, for everything but the row
  // lists; they stay in the text.
  auto reading = foundation::onWorker([body = std::move(response.body), subject]() mutable {
    // The lambda is mutable because captures are otherwise const, and moving from a const body
    // would copy the whole text instead of handing it over to the result.
    try {
      return readDetailHead(std::move(body), subject);
    } catch (const ResponseFormatError&) {
      throw;
    } catch (const std::exception& e) {
      throw ResponseFormatError(e.what());
    }
  });
  co_return co_await std::move(reading);
}

}  // namespace remote_db
