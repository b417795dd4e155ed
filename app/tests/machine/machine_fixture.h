#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../../packages/quorvane_api/tests/client_fixture.h"
#include "services/backend/harvest_sync.h"
#include "services/backend/machine_account_backend.h"
#include "services/backend/machine_pairing.h"
#include "services/backend/machine_session.h"
#include "testing/log_capture.h"

namespace machine_test {

using remote_db::Json;

// The backend client's test set-up (a fake backend on 127.0.0.1, a backend
// client over a database file in a temp folder, one manual clock) with one
// machine account, its organizations and harvest objects, and a machine
// session, a harvest sync and a machine pairing over them (logging into
// `logs`).
class MachineFixture : public quorvane_api_test::ClientTest {
 protected:
  static constexpr const char* kEmail = "2340@machines.test";
  static constexpr const char* kKey = "key-7";

  MachineFixture() {
    sync = std::make_unique<services::HarvestSync>(*client, session, logs.logger());
    pairing = std::make_unique<services::MachinePairing>(*client, session, *sync, logs.logger(), clock);
    addAccount(kEmail);
    auto& rest = fake.rest();
    for (const char* table :
         {"organization", "organization_member", "organization_member_role", "organization_invitation"}) {
      rest.table(table);
    }
    rest.addForeignKey({"organization_member", "system_user_id", "system_user"});
    rest.addForeignKey({"organization_member_role", "organization_member_id", "organization_member"});
    rest.addForeignKey({"organization_member_role", "role_id", "role"});
    fake.onRpc("has_global_permission", [](const fake_backend::RpcRequest&) { return Json(false); });
    fake.onRpc("accessible_organization_ids", [this](const fake_backend::RpcRequest&) { return Json(organizations); });
    fake.onRpc("list_org_harvest_objects", [this](const fake_backend::RpcRequest& request) {
      const auto organization = request.params.at("p_organization_id").get<std::int64_t>();
      if (failingOrganization == organization) {
        throw fake_backend::ErrorAnswer{500, "XX000", "organization listing broke", ""};
      }
      return listings[organization];
    });
    fake.onRpc("get_org_object_stems", [](const fake_backend::RpcRequest&) { return Json::array(); });
    fake.onRpc("get_org_object_detail", [](const fake_backend::RpcRequest& request) {
      const auto machine = request.params.at("p_machine_id").get<std::int64_t>();
      const auto key = request.params.at("p_object_key").get<std::int64_t>();
      return quorvane_api_test::detailPage(machine, key, machine * 10 + key, 1, 1, 1, nullptr);
    });
    fake.onRpc("list_shared_harvest_objects", [](const fake_backend::RpcRequest&) { return Json::array(); });
  }

  ~MachineFixture() override {
    pairing.reset();
    sync.reset();
  }

  // Signs the machine account in and pairs it.
  void pair() {
    auto account = run(client->authentication.signInWithCredentials(kEmail, kKey));
    ASSERT_TRUE(account);
    session.set(services::machineAccountFrom(account));
  }

  // An organization of the account listing harvest objects of machine
  // `machine`, each with object keys `keys`.
  void addOrganization(std::int64_t id, std::int64_t machine, const std::vector<std::int64_t>& keys) {
    organizations.push_back(id);
    fake.table("organization").push_back({{"id", id},
                                          {"created_at", "2024-05-01T00:00:00Z"},
                                          {"updated_at", "2024-06-01T00:00:00Z"},
                                          {"business_name", "Org " + std::to_string(id)},
                                          {"business_id", "55-" + std::to_string(id)}});
    Json rows = Json::array();
    for (std::int64_t key : keys) {
      rows.push_back(quorvane_api_test::listedObject(machine * 10 + key, machine, key, 1, 1));
    }
    listings[id] = rows;
  }

  // Markings of harvest object 171 waiting unsent in the database, rows
  // "ABC" and "DEF"; what the backend receives of them goes to `sentMarkings`.
  void seedUnsentMarkings() {
    fake.onRpc("create_printer_marking", [this](const fake_backend::RpcRequest& call) {
      sentMarkings.push_back(call.params.at("p_marking_row_2").get<std::string>());
      return Json("marking stored");
    });
    run(local().database().run([](local_db::Session& s) {
      s.execute("INSERT INTO harvest_object (id, object_user_id, contract_number, object_name) "
                "VALUES (171, 'OBJ-171', 'K-1', 'N')");
    }));
    auto& marks = local().harvestObjectUniquePrinterMarkDao();
    for (const char* tag : {"ABC", "DEF"}) {
      run(marks.insertHarvestObjectUniquePrinterMark(r1Marking(171, tag, clock.nowUtc()), "user-7"));
    }
  }

  // Whether the harvest mirror holds the detail of harvest object `id`.
  bool mirrored(std::int64_t harvestObjectId) {
    return run(client->organization.getCachedHarvestObject(harvestObjectId, std::nullopt)).has_value();
  }

  services::MachineSession session;
  testing_support::LogCapture logs;
  std::unique_ptr<services::HarvestSync> sync;
  std::unique_ptr<services::MachinePairing> pairing;

  std::vector<std::int64_t> organizations;
  std::map<std::int64_t, Json> listings;
  std::optional<std::int64_t> failingOrganization;
  std::vector<std::string> sentMarkings;
};

}  // namespace machine_test
