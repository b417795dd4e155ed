/*
 * Builds the surroundings a workspace page needs and gives its tests helpers to feed it and to
 * read the outcome. The account is signed in before the window is made, so a page placed later
 * finds both ready. Data goes in through SQL on the local database or through the client's own
 * calls, and a page gets what it depends on from services(). Results are read from the recording
 * store, the message bars or the client. The window is torn down before the rest, since the pages
 * in it use the other members.
 */
#pragma once

// The workspace's test set-up: the backend client over a real database file
// in a temp folder with the fake backend on 127.0.0.1 (ClientTest), a
// signed-in machine account, the mirror seeded with harvest objects and
// sub-objects, a recording store, preferences in memory, and a window with
// message bars in which the page or view under test sits.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "../../../../packages/quorvane_api/tests/client_fixture.h"
#include "foundation/preferences.h"
#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "local_db/session.h"
#include "services/harvest_object/active_harvest_session.h"
#include "services/harvest_object/harvest_mirror.h"
#include "services/harvest_object/object_marking.h"
#include "../page_test_support.h"
#include "testing/log_capture.h"
#include "ui/workspace/printer_font.h"
#include "ui/workspace/workspace_services.h"
#include "ui/shell/widgets/message_bars.h"

namespace workspace_test {

using shared_kernel::HarvestObjectId;
using shared_kernel::HarvestObjectSession;
using shared_kernel::HarvestSubObjectId;

// Becomes one harvest_object row and a harvest_sub_object row for each tuple, linked by `id`. An
// empty list gives an object without sub-objects.
struct MirroredObject {
  std::int64_t id;
  std::string userId;
  std::string contract;
  std::string name;
  // (id, user id, name) of each sub-object.
  std::vector<std::tuple<std::int64_t, std::string, std::string>> subObjects;
};

class WorkspaceTest : public quorvane_api_test::ClientTest {
 protected:
  // The language is shared by the whole process and tests switch it, so each test sets it again.
  // The account has to be there before signIn() can use it.
  WorkspaceTest() {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    ui::workspace::registerPrinterFont();
    addAccount();
    signIn();
    window = std::make_unique<QWidget>();
    window->resize(1045, 640);
    column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    bars = new ui::shell::MessageBars(clock, window.get());
    column->addWidget(bars);
  }

  // Deletes the pages while the client, the store and the preferences they work with are still
  // alive, then handles the events they left waiting.
  ~WorkspaceTest() override {
    window.reset();
    QCoreApplication::processEvents();
  }

  // The two shared objects are made on the first call, so a test can prepare the database and the
  // sign-in before it. Later calls reuse them, so pages opened one after another in a test work
  // with the same session and marking state.
  ui::workspace::WorkspaceServices services() {
    if (!activeSession) activeSession = std::make_unique<services::ActiveHarvestSession>(*client);
    if (!markingWork) markingWork = std::make_unique<services::MarkingWork>(*client, preferences);
    return ui::workspace::WorkspaceServices{*activeSession, *markingWork, *store.store, preferences, logs.logger(),
                                            nullptr};
  }

  // Puts `widget` into the window above the message bars and shows it.
  template <typename W>
  W* place(W* widget) {
    // Index 0 is above the bars, and the stretch of 1 gives the widget the height they do not
    // need.
    column->insertWidget(0, widget, 1);
    window->show();
    QCoreApplication::processEvents();
    return widget;
  }

  // Runs SQL on the local database with foreign keys off.
  void sql(const std::string& statements) {
    run(local().database().run([statements](local_db::Session& s) {
      // Lets a row be deleted while others still point at it, such as an object with a stored
      // session. The setting belongs to the connection and outlasts this call, so it is turned on
      // again at the end.
      s.execute("PRAGMA foreign_keys = OFF");
      s.executeScript(statements);
      s.execute("PRAGMA foreign_keys = ON");
    }));
  }

  // Makes an SQL text literal by doubling each single quote inside: it's becomes 'it''s'.
  static std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }

  // Gathers all rows into one script, each object ahead of its sub-objects, and runs it in a
  // single call.
  void mirror(const std::vector<MirroredObject>& objects) {
    std::string statements;
    for (const auto& o : objects) {
      statements += "INSERT INTO harvest_object (id, object_user_id, contract_number, object_name) VALUES (" +
                    std::to_string(o.id) + ", " + quoted(o.userId) + ", " + quoted(o.contract) + ", " +
                    quoted(o.name) + ");";
      for (const auto& [id, user, name] : o.subObjects) {
        statements += "INSERT INTO harvest_sub_object (id, harvest_object_id, sub_object_user_id, sub_object_name) "
                      "VALUES (" +
                      std::to_string(id) + ", " + std::to_string(o.id) + ", " + quoted(user) + ", " + quoted(name) +
                      ");";
      }
    }
    sql(statements);
  }

  // A marking of the object, recorded as the print records it; completed
  // unless `pending`.
  shared_kernel::MarkingId mark(const HarvestObjectSession& session, const std::string& row1, const std::string& tag,
                                shared_kernel::DateTime at, bool pending = false) {
    auto stored = run(client->controlMeasurement.recordMarking({.organizationId = 3,
                                                               .harvestObjectId = session.harvestObjectId,
                                                               .harvestSubObjectId = session.harvestSubObjectId,
                                                               .markingRow1 = row1,
                                                               .markingRow2 = tag,
                                                               .location = {60.1, 15.2},
                                                               .markingInitiatedAt = at}));
    // The completion time is 2,000,000 microseconds, two seconds, after the start, so a completed
    // marking has an end later than its beginning.
    if (!pending) run(client->controlMeasurement.completeMarking(at.addMicroseconds(2'000'000), {stored.id}));
    return {stored.id};
  }

  // Folds two kinds of absence into one: nothing published so far, and a latest value that is
  // itself empty, both give nullopt.
  std::optional<shared_kernel::MarkingText> published() {
    const auto& latest = client->controlMeasurement.markingTextStream().latest();
    return latest ? *latest : std::nullopt;
  }

  std::optional<ui::shell::MessageBar> shownBar() const { return bars->current(); }

  // Makes the value in memory only, for helpers such as mark(); no session is opened in the
  // database.
  static HarvestObjectSession sessionOf(std::int64_t object, std::optional<std::int64_t> sub = std::nullopt) {
    HarvestObjectSession session;
    session.harvestObjectId = HarvestObjectId{object};
    if (sub) session.harvestSubObjectId = HarvestSubObjectId{*sub};
    return session;
  }

  page_tests::RecordingStore store;
  foundation::MemoryPreferences preferences;
  testing_support::LogCapture logs;
  services::HarvestMirror harvestMirror{client->organization};
  std::unique_ptr<services::ActiveHarvestSession> activeSession;
  std::unique_ptr<services::MarkingWork> markingWork;
  std::unique_ptr<QWidget> window;
  // This layout and the bars belong to the window and are deleted with it, so neither pointer may
  // be used once the window has been reset.
  QVBoxLayout* column;
  ui::shell::MessageBars* bars;
};

}  // namespace workspace_test
