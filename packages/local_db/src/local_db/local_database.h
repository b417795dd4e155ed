#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "foundation/data_protection.h"
#include "local_db/app_database.h"
#include "local_db/dao/assortment_group_dao.h"
#include "local_db/dao/authentication_dao_local.h"
#include "local_db/dao/authorization_dao.h"
#include "local_db/dao/control_measurement_dao.h"
#include "local_db/dao/control_measurement_deviation_policy_dao.h"
#include "local_db/dao/forwarding_dao.h"
#include "local_db/dao/harvest_mirror_dao.h"
#include "local_db/dao/harvest_object_session_dao.h"
#include "local_db/dao/harvest_object_unique_printer_mark_dao.h"
#include "local_db/dao/log_match_criteria_dao.h"
#include "local_db/dao/machine_event_dao.h"
#include "local_db/dao/organization_dao.h"
#include "local_db/dao/user_settings_dao.h"
#include "local_db/local_database_options.h"

namespace local_db {

// The one object through which the backend client reaches the local store:
// it connects the database and hands out the thirteen DAOs. Construction
// touches no file: the folder and the seed are resolved on a later turn of
// the event loop, and the file is opened (created or upgraded) at the first
// statement.
class LocalDatabase {
 public:
  explicit LocalDatabase(LocalDatabaseOptions options, const foundation::Clock& clock = foundation::Clock::system(),
                         foundation::DataProtection& dataProtection = foundation::DataProtection::forCurrentUser());
  ~LocalDatabase();
  LocalDatabase(const LocalDatabase&) = delete;
  LocalDatabase& operator=(const LocalDatabase&) = delete;

  AppDatabase& database() { return *_database; }

  AssortmentGroupDao& assortmentGroupDao() { return *_assortmentGroupDao; }
  ForwardingDao& forwardingDao() { return *_forwardingDao; }
  OrganizationDao& organizationDao() { return *_organizationDao; }
  AuthorizationDao& authorizationDao() { return *_authorizationDao; }
  AuthenticationDaoLocal& authenticationDao() { return *_authenticationDao; }
  ControlMeasurementDao& controlMeasurementDao() { return *_controlMeasurementDao; }
  ControlMeasurementDeviationPolicyDao& controlMeasurementDeviationPolicyDao() {
    return *_controlMeasurementDeviationPolicyDao;
  }
  HarvestObjectUniquePrinterMarkDao& harvestObjectUniquePrinterMarkDao() { return *_harvestObjectUniquePrinterMarkDao; }
  HarvestMirrorDao& harvestMirrorDao() { return *_harvestMirrorDao; }
  HarvestObjectSessionDao& harvestObjectSessionDao() { return *_harvestObjectSessionDao; }
  LogMatchCriteriaDao& logMatchCriteriaDao() { return *_logMatchCriteriaDao; }
  MachineEventDao& machineEventDao() { return *_machineEventDao; }
  UserSettingsDao& userSettingsDao() { return *_userSettingsDao; }

  // Ends the marking-text stream of the printer-mark DAO, then closes the
  // database. The DAOs are not used afterwards.
  QCoro::Task<> close();

 private:
  std::unique_ptr<AppDatabase> _database;
  std::unique_ptr<AssortmentGroupDao> _assortmentGroupDao;
  std::unique_ptr<ForwardingDao> _forwardingDao;
  std::unique_ptr<OrganizationDao> _organizationDao;
  std::unique_ptr<AuthorizationDao> _authorizationDao;
  std::unique_ptr<AuthenticationDaoLocal> _authenticationDao;
  std::unique_ptr<ControlMeasurementDao> _controlMeasurementDao;
  std::unique_ptr<ControlMeasurementDeviationPolicyDao> _controlMeasurementDeviationPolicyDao;
  std::unique_ptr<HarvestObjectUniquePrinterMarkDao> _harvestObjectUniquePrinterMarkDao;
  std::unique_ptr<HarvestMirrorDao> _harvestMirrorDao;
  std::unique_ptr<HarvestObjectSessionDao> _harvestObjectSessionDao;
  std::unique_ptr<LogMatchCriteriaDao> _logMatchCriteriaDao;
  std::unique_ptr<MachineEventDao> _machineEventDao;
  std::unique_ptr<UserSettingsDao> _userSettingsDao;
};

}  // namespace local_db
