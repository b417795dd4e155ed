/*
 * Turns short calls into SQL and runs it on the local database, so that a test states just the
 * rows it cares about. The add helpers build one script and pass it to sql, which lifts the
 * foreign key checks while it runs; write does the same for a single statement and also reports
 * the table as changed. A typical order is the machine object, then its products and stems, though
 * with the checks lifted a missing parent row is no error. The helpers share no state beyond the
 * database itself.
 */
#pragma once

// The backend client's test set-up (fake backend on 127.0.0.1, database
// file in a temp folder, manual clock and timers) with helpers that write
// harvest-mirror rows straight into the local database.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../../../../packages/quorvane_api/tests/client_fixture.h"
#include "local_db/session.h"

namespace forwarding_test {

// The defaults make a complete log of product 1, so {{}} in a list of logs means one ordinary log.
// Two such entries on one stem share log key 1, so further logs need keys of their own.
struct SeedLog {
  std::int64_t logKey = 1;
  std::int64_t productKey = 1;
  std::int64_t length = 400;
  // An empty diameter is stored as NULL, not as 0.
  std::optional<std::int64_t> topOb = 200;
  std::optional<std::int64_t> midOb = 250;
  std::optional<std::int64_t> buttOb = 300;
};

class MirrorTest : public quorvane_api_test::ClientTest {
 protected:
  // Runs SQL with foreign keys off (only the rows a test needs).
  void sql(const std::string& statements) {
    // The checks are switched back on after the script, so that code under test meets the database
    // with foreign keys enforced.
    run(local().database().run([statements](local_db::Session& s) {
      s.execute("PRAGMA foreign_keys = OFF");
      s.executeScript(statements);
      s.execute("PRAGMA foreign_keys = ON");
    }));
  }

  // One writing statement that the watchers of `table` are told of.
  void write(const std::string& statement, const std::string& table) {
    run(local().database().run([statement, table](local_db::Session& s) {
      s.execute("PRAGMA foreign_keys = OFF");
      // The change is reported as an update whatever the statement does, so an INSERT passed to
      // write is announced that way too. sql names no table like this, so use write when a service
      // has to react.
      s.execute(statement, {}, {{table, local_db::UpdateKind::update}});
      s.execute("PRAGMA foreign_keys = ON");
    }));
  }

  // Machine object (machine, objectKey) of harvest object `harvestObjectId`,
  // with sub-object key `subObjectKey` standing for harvest sub-object
  // `harvestSubObjectId` when given.
  void addMachineObject(std::int64_t machine, std::int64_t objectKey, std::int64_t harvestObjectId,
                        std::optional<std::int64_t> subObjectKey = std::nullopt,
                        std::optional<std::int64_t> harvestSubObjectId = std::nullopt) {
    const std::string m = std::to_string(machine), k = std::to_string(objectKey);
    // The harvest object and the machine may be there already, since several machine objects can
    // belong to one harvest object: 5:7 and 6:2 both on object 1, for instance. OR IGNORE lets the
    // second call pass over those rows.
    std::string text = "INSERT OR IGNORE INTO harvest_object VALUES (" + std::to_string(harvestObjectId) + ", 'O" +
                       std::to_string(harvestObjectId) + "', 'C', 'Object');"
                       "INSERT OR IGNORE INTO machine VALUES (" + m + ", 'M" + m + "', 'Make', 'Model');"
                       "INSERT INTO object_definition (machine_id, harvest_object_id, object_key, object_user_id, "
                       "object_name, contract_number, start_date) VALUES (" + m + ", " +
                       std::to_string(harvestObjectId) + ", " + k + ", 'O', 'Object', 'C', '2025-01-01T00:00:00.000Z');";
    // Both sub-object arguments go together: the harvest id is dereferenced as soon as the key is
    // given. Further sub-objects of the same machine object need a row of their own through sql.
    if (subObjectKey) {
      text += "INSERT INTO sub_object VALUES (" + m + ", " + k + ", " + std::to_string(*subObjectKey) + ", " +
              std::to_string(*harvestSubObjectId) + ", 'S', 'Sub');";
    }
    sql(text);
  }

  void addProduct(std::int64_t machine, std::int64_t productKey, const std::string& name) {
    // The name is placed between quotes as it is, so it must not contain a single quote.
    sql("INSERT INTO classified_product_definition (machine_id, product_key, product_name) VALUES (" +
        std::to_string(machine) + ", " + std::to_string(productKey) + ", '" + name + "')");
  }

  // One stem with its logs and its receiver-position-0 coordinate.
  void addStem(std::int64_t machine, std::int64_t objectKey, std::int64_t stemNumber, double latitude,
               double longitude, const std::vector<SeedLog>& logs, const std::string& harvestDate = "2025-03-01T07:00:00.000Z",
               std::optional<std::int64_t> subObjectKey = std::nullopt, std::int64_t speciesGroup = 1) {
    // The shared start of the values for all three tables: machine 5, object 7 and stem 1 give "5,
    // 7, 1", which ties the coordinate and the logs to their stem.
    const std::string key = std::to_string(machine) + ", " + std::to_string(objectKey) + ", " + std::to_string(stemNumber);
    auto orNull = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string("NULL"); };
    std::string text = "INSERT INTO stem (machine_id, object_key, stem_number, sub_object_key, species_group_key, "
                       "stem_key, harvest_date, processing_category) VALUES (" + key + ", " + orNull(subObjectKey) +
                       ", " + std::to_string(speciesGroup) + ", " + std::to_string(stemNumber) + ", '" + harvestDate +
                       "', 'normal');";
    char coordinate[160];
    // Nine decimals keep positions a few metres apart exact. std::to_string would cut them to six,
    // which is about 0.1 m in latitude.
    std::snprintf(coordinate, sizeof coordinate, "%.9f, %.9f", latitude, longitude);
    text += "INSERT INTO stem_coordinates VALUES (" + key + ", 0, " + coordinate + ", 0);";
    // An empty list leaves a stem that has a coordinate but no logs.
    for (const SeedLog& log : logs) {
      text += "INSERT INTO log VALUES (" + key + ", " + std::to_string(log.logKey) + ", " +
              std::to_string(log.productKey) + ", " + orNull(log.topOb) + ", " + orNull(log.midOb) + ", " +
              orNull(log.buttOb) + ", " + std::to_string(log.length) + ");";
    }
    sql(text);
  }
};

}  // namespace forwarding_test
