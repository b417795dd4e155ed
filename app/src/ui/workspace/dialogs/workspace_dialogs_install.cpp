/*
 * Wires the setting-proposal banner, the software update dialog and the database dialog into the
 * program. installWorkspaceDialogs() registers factories and callbacks; the services behind the
 * two dialogs are made when a click or a notice's action first asks for them. Both dialogs share
 * one WorkspaceTools, whose callbacks look up the parts of the program they need at the time of
 * the call. They hold a plain pointer or reference to the program, which therefore has to outlive
 * them.
 */
#include "ui/workspace/dialogs/workspace_dialogs_install.h"

#include <memory>

#include <QDateTime>

#include "app_version/app_updater.h"
#include "platform/file_dialogs.h"
#include "platform/service_registry.h"
#include "platform/url_launcher.h"
#include "quorvane_api/quorvane_client.h"
#include "services/backend/backend_connection.h"
#include "services/backend/backend_install.h"
#include "local_db/app_database.h"
#include "local_db/own_connection.h"
#include "local_db/dao/authentication_dao_local.h"
#include "services/backend/database_handler.h"
#include "services/process/program_restart.h"
#include "foundation/data_protection.h"
#include "services/backend/setting_proposals.h"
#include "services/backend/software_updates.h"
#include "state/store.h"
#include "ui/workspace/workspace_services.h"
#include "ui/shell/shell_strips.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/workspace/dialogs/database_handler_dialog.h"
#include "ui/workspace/dialogs/setting_proposal_banner.h"
#include "ui/workspace/dialogs/software_update_dialog.h"

namespace ui::workspace {

using program::Program;

namespace {

// What the two dialogs run on, made when a button is first pressed.
struct WorkspaceTools {
  // Members are initialised in the order of their declaration below, whatever the order of this
  // list: updater has to come first because updates receives it, and it is destroyed last.
  explicit WorkspaceTools(Program& p)
      : updater(p.get<remote_db::BackendClient>()),
        updates(p.get<quorvane_api::QuorvaneClient>().storage, updater,
                [&p](const QString& path) {
                  // With no launcher registered the answer is false, so the caller learns that
                  // nothing was opened.
                  auto* launcher = p.get<platform::ServiceRegistry>().find<platform::UrlLauncher>();
                  return launcher && launcher->openFile(path);
                },
                [](int) { app_version::closeApplication(); }),
        database(p.get<quorvane_api::QuorvaneClient>().storage,
                 services::DatabaseHandler::Hooks{
                     .disposeClient = [&p] { return p.get<services::BackendConnection>().dispose(); },
                     .exitProcess = [](int) { app_version::closeApplication(); },
                     .userId = [&p] { return p.get<quorvane_api::QuorvaneClient>().currentUser().currentUserId(); },
                     .outboxDrains = [&p] { return p.get<quorvane_api::QuorvaneClient>().outboxDrains(); },
                     .sessionOpensHere =
                         [&p](const std::string& sealed) {
                           // Finds out whether the sealed session can be opened here by trying it:
                           // the plain text is discarded and an exception counts as no. The
                           // client's own protection, where set, takes precedence over the current
                           // user's.
                           const auto& settings = p.get<quorvane_api::QuorvaneClient>().settings();
                           foundation::DataProtection& protection =
                               settings.dataProtection ? *settings.dataProtection
                                                       : foundation::DataProtection::forCurrentUser();
                           try {
                             protection.unprotectText(sealed, local_db::AuthenticationDaoLocal::kSessionPurpose);
                             return true;
                           } catch (const std::exception&) {
                             return false;
                           }
                         },
                     .replacedInUse =
                         [&p](const services::ProgramRestart::Needed& why) {
                           services::programRestart(p).require(why);
                         },
                     .ownConnection = [&p]() -> std::shared_ptr<local_db::OwnConnection> {
                       local_db::AppDatabase& database =
                           p.get<quorvane_api::QuorvaneClient>().localDatabase().database();
                       // A closed database gives null, so the receiver has to test the pointer
                       // before use.
                       if (database.isClosed()) return nullptr;
                       return std::make_shared<local_db::OwnConnection>(local_db::ownConnectionOf(database));
                     },
                 }) {
    // A question left open at the end is undone before the parts go.
    p.addFinalStop("prepared carries", [this] { database.finishEndingCarries(); });
  }

  app_version::AppUpdater updater;
  services::SoftwareUpdates updates;
  services::DatabaseHandler database;
};

platform::FileDialogs& fileDialogs(Program& p) { return p.get<platform::ServiceRegistry>().get<platform::FileDialogs>(); }

// Opens the database dialog over `window` on the tab `tab`.
void openDatabaseDialog(Program& p, WorkspaceTools& tools, QWidget* window, int tab) {
  // open() returns at once while the dialog is still showing, so the dialog outlives this function
  // and deletes itself when closed.
  auto* dialog = new workspace::DatabaseHandlerDialog(tools.database, fileDialogs(p), shell::MessageBars::of(window),
                                                      [] { return QDateTime::currentDateTime(); }, window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (tab != DatabaseHandlerDialog::kCloudTab) dialog->showTab(tab);
  dialog->open();
}

// Gives "0" while the store has no state or the state has no system part. The update dialog
// compares this text with the numbers in the file names to find the installed one.
QString currentBuild(Program& p) {
  const auto& state = p.get<app_state::Store>().state();
  return state && state->systemState ? QString::fromStdString(state->systemState->buildNumber) : QStringLiteral("0");
}

}  // namespace

void installWorkspaceDialogs(Program& program) {
  // The callbacks below run after this function has returned, so they copy this pointer instead of
  // referring to a local.
  Program* p = &program;
  program.addShellStrip("settingProposalBanner", [p](QWidget* parent) -> QWidget* {
    // The source comes first because the gate is constructed from it. The program keeps both, so
    // they do not go away with the banner.
    auto& source = p->once<services::UserSettingsProposals>([p] {
      return std::make_unique<services::UserSettingsProposals>(p->get<quorvane_api::QuorvaneClient>().userSettings);
    });
    auto& gate = p->once<services::ProposalSyncGate>([&source] {
      return std::make_unique<services::ProposalSyncGate>(source);
    });
    return new workspace::SettingProposalBanner(gate, foundation::TimerFactory::system(), parent);
  }, shell::kAppBar);
  // Defining this function builds nothing: the tools come into being when a handler calls it. It
  // holds just the program pointer, so the handlers can carry copies of it.
  auto tools = [p]() -> WorkspaceTools& {
    return p->once<WorkspaceTools>([p] { return std::make_unique<WorkspaceTools>(*p); });
  };
  auto& buttons = program.make<WorkspaceToolButtons>();
  program.provide(buttons);
  buttons.softwareUpdate = [p, tools](QWidget* parent) -> QWidget* {
    return new workspace::SoftwareUpdateButton(
        [p, tools](QWidget* button) {
          // The build is read at the click, so the dialog compares against the one known then, not
          // the one at installation. The button leads to both the message bars and the window that
          // becomes the dialog's parent.
          auto* dialog = new workspace::SoftwareUpdateDialog(tools().updates, fileDialogs(*p), currentBuild(*p),
                                                             shell::MessageBars::of(button), button->window());
          dialog->setAttribute(Qt::WA_DeleteOnClose);
          dialog->open();
        },
        parent);
  };
  buttons.databaseHandler = [p, tools](QWidget* parent) -> QWidget* {
    return new workspace::DatabaseHandlerButton(
        [p, tools](QWidget* button) {
          openDatabaseDialog(*p, tools(), button->window(), DatabaseHandlerDialog::kCloudTab);
        },
        parent);
  };
  // The lasting notice of a database in use that the start could not open
  // offers the way forward: the dialog, on its Disk tab.
  for (const char* notice :
       {services::kDatabaseNotOpenedRows, services::kDatabaseNotOpenedMissing, services::kDatabaseNotOpenedModule,
        services::kDatabaseNotOpenedDamaged, services::kDatabaseNotOpenedOther}) {
    shell::noticeActions(program).offer(
        notice, {.labelId = "database.openManagement", .run = [p, tools](QWidget* window) {
                   openDatabaseDialog(*p, tools(), window, DatabaseHandlerDialog::kDiskTab);
                 }});
  }
  // The workspace's app bar holds the two buttons.
  auto& places = program.once<workspace::WorkspaceSlots>([] { return std::make_unique<workspace::WorkspaceSlots>(); });
  // Taken over last, once both factories have been assigned; earlier, the slots would receive
  // unset ones.
  places.softwareUpdateButton = buttons.softwareUpdate;
  places.databaseHandlerButton = buttons.databaseHandler;
}

}  // namespace ui::workspace
