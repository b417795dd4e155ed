/*
 * Sets up one AppDatabase from the options and the DAOs that all work on it, so every DAO shares
 * the same connection. close() is a coroutine over these members, so the object has to stay alive
 * until its task has ended.
 */
#include "local_db/local_database.h"

#include "local_db/database_files.h"

namespace local_db {

// Members are built in the order the header declares them, not the order written here, so
// _database must stay declared first: each DAO is handed *_database.
LocalDatabase::LocalDatabase(LocalDatabaseOptions options, const foundation::Clock& clock,
                             foundation::DataProtection& dataProtection)
    : _database(std::make_unique<AppDatabase>(connect(std::move(options)), dataProtection)),
      _assortmentGroupDao(std::make_unique<AssortmentGroupDao>(*_database, clock)),
      _forwardingDao(std::make_unique<ForwardingDao>(*_database, clock)),
      _organizationDao(std::make_unique<OrganizationDao>(*_database)),
      _authorizationDao(std::make_unique<AuthorizationDao>(*_database)),
      _authenticationDao(std::make_unique<AuthenticationDaoLocal>(*_database, clock, dataProtection)),
      _controlMeasurementDao(std::make_unique<ControlMeasurementDao>(*_database)),
      _controlMeasurementDeviationPolicyDao(std::make_unique<ControlMeasurementDeviationPolicyDao>(*_database)),
      _harvestObjectUniquePrinterMarkDao(std::make_unique<HarvestObjectUniquePrinterMarkDao>(*_database)),
      _harvestMirrorDao(std::make_unique<HarvestMirrorDao>(*_database)),
      _harvestObjectSessionDao(std::make_unique<HarvestObjectSessionDao>(*_database, clock)),
      _logMatchCriteriaDao(std::make_unique<LogMatchCriteriaDao>(*_database)),
      _machineEventDao(std::make_unique<MachineEventDao>(*_database)),
      _userSettingsDao(std::make_unique<UserSettingsDao>(*_database, clock)) {}

// Does not call close(). Members go in reverse order, the DAOs before the database they were
// given.
LocalDatabase::~LocalDatabase() = default;

QCoro::Task<> LocalDatabase::close() {
  // Comes first, while the database is still open.
  _harvestObjectUniquePrinterMarkDao->dispose();
  co_await _database->close();
}

}  // namespace local_db
