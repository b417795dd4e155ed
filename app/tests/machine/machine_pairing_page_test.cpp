// The pairing page offscreen against the fake backend: pairing with the
// number and key as typed, the refused key and the unreachable server (in
// English and Swedish), the sync status texts, machine types, the busy
// guard, unpairing with its dialog and a failed sign-out.

#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "machine_fixture.h"
#include "services/backend/backend_catch_up.h"
#include "shared_theme/app_theme.h"
#include "ui/pages/pairing/machine_pairing_page.h"
#include "ui/pages/pairing/pairing_key_field.h"
#include "../pages/page_test_support.h"

namespace machine_test {
namespace {

using services::HarvestSyncPhase;
using services::HarvestSyncState;

class PairingPageTest : public MachineFixture {
 protected:
  PairingPageTest() {
    page = std::make_unique<ui::MachinePairingPage>(ui::PairingServices{*pairing, session, *sync});
    page->resize(700, 720);
    page->show();
  }

  ~PairingPageTest() override {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    page.reset();
    // Widgets left for deletion go before the services they use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A widget of the form or paired view now shown (the one replaced may
  // still wait for its deletion).
  template <typename W>
  W* find(const char* name) {
    return page->view()->body()->findChild<W*>(name);
  }
  QString text(const char* label) { return find<QLabel>(label)->text(); }

  // Waits for the panel to show the form (false) or the paired view (true).
  bool showsPaired(bool paired) {
    return QTest::qWaitFor([&] {
      QWidget* body = page->view()->body();
      return body && (paired ? qobject_cast<ui::PairedView*>(body) != nullptr
                             : qobject_cast<ui::PairingForm*>(body) != nullptr);
    }, 10000);
  }

  void typeAndPair(const QString& number, const QString& key) {
    auto* form = qobject_cast<ui::PairingForm*>(page->view()->body());
    ASSERT_TRUE(form);
    QTest::keyClicks(form->findChild<QLineEdit*>("machineNumber"), number);
    QTest::keyClicks(form->findChild<QLineEdit*>("pairingKey"), key);
    QTest::mouseClick(form->findChild<QPushButton*>("pairButton"), Qt::LeftButton);
  }

  bool formIdle() {
    auto* form = qobject_cast<ui::PairingForm*>(page->view()->body());
    return QTest::qWaitFor([&] { return form && !form->isBusy(); }, 30000);
  }

  std::unique_ptr<ui::MachinePairingPage> page;
};

TEST_F(PairingPageTest, PairsWithTheTrimmedNumberAndKeyThenSyncs) {
  addOrganization(1, 17, {1});
  ASSERT_TRUE(showsPaired(false));
  EXPECT_EQ(find<QLineEdit>("pairingKey")->echoMode(), QLineEdit::Password);
  typeAndPair(" 2340 ", QString(" ") + kKey + "  ");

  ASSERT_TRUE(showsPaired(true));
  EXPECT_EQ(session.current(), (services::MachineAccount{kEmail, "harvester"}));
  const auto signIns = fake.requestsTo("/auth/v1/token");
  ASSERT_EQ(signIns.size(), 1u);
  const Json body = Json::parse(signIns[0].body.toStdString());
  EXPECT_EQ(body["email"], kEmail);
  EXPECT_EQ(body["password"], kKey);

  EXPECT_EQ(text("account"), QString(kEmail));
  EXPECT_EQ(text("type"), "Harvester");
  // The sync started by the pairing ends with its one object.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sync->current().phase == HarvestSyncPhase::done; }, 30000));
  EXPECT_EQ(text("syncText"), "1 harvest object available offline");
  EXPECT_EQ(logs.count("HarvestSync: starting (user-initiated)"), 1);
  page_tests::keepPicture(*page, QStringLiteral("pairing_paired"));
}

TEST_F(PairingPageTest, ARefusedKeyIsShownAndClearedByTheNextAttempt) {
  ASSERT_TRUE(showsPaired(false));
  typeAndPair("2340", "wrong");
  ASSERT_TRUE(formIdle());
  EXPECT_EQ(text("error"), "Account or key was not accepted.");
  EXPECT_FALSE(find<QLabel>("error")->isHidden());
  EXPECT_FALSE(session.isPaired());

  // The next attempt clears it at once; a sign-in that could not be sent
  // reads as such.
  fake.refuseConnections();
  QTest::mouseClick(find<QPushButton>("pairButton"), Qt::LeftButton);
  EXPECT_TRUE(find<QLabel>("error")->isHidden());
  ASSERT_TRUE(formIdle());
  EXPECT_EQ(text("error"), "Could not reach the server");
  page_tests::keepPicture(*page, QStringLiteral("pairing_form"));
}

// A rejected key and a stopped server each read as what they are, in the
// language in force, and follow a language switch.
TEST_F(PairingPageTest, SignInFailuresReadByWhatWentWrong) {
  struct Case {
    i18n::AppLocale locale;
    bool serverStopped;
    QString shown;
    QString afterSwitch;  // the same failure in the other language
  };
  const std::vector<Case> cases{
      {i18n::AppLocale::en, false, "Account or key was not accepted.", "Kontot eller nyckeln godtogs inte."},
      {i18n::AppLocale::sv, false, "Kontot eller nyckeln godtogs inte.", "Account or key was not accepted."},
      {i18n::AppLocale::en, true, "Could not reach the server", "Kunde inte nå servern"},
      {i18n::AppLocale::sv, true, "Kunde inte nå servern", "Could not reach the server"},
  };
  auto& locale = i18n::LocaleSettings::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    locale.setLocale(c.locale);
    if (c.serverStopped) fake.refuseConnections();
    ASSERT_TRUE(showsPaired(false));
    find<QLineEdit>("machineNumber")->clear();
    find<QLineEdit>("pairingKey")->clear();
    typeAndPair("2340", c.serverStopped ? kKey : "wrong");
    ASSERT_TRUE(formIdle());
    EXPECT_FALSE(session.isPaired());
    EXPECT_FALSE(find<QLabel>("error")->isHidden());
    EXPECT_EQ(text("error"), c.shown);
    page_tests::keepPicture(*page, QStringLiteral("pairing_form_%1_%2")
                                       .arg(c.locale == i18n::AppLocale::en ? "en" : "sv", c.serverStopped ? "unreachable" : "rejected"));
    locale.setLocale(c.locale == i18n::AppLocale::en ? i18n::AppLocale::sv : i18n::AppLocale::en);
    EXPECT_EQ(text("error"), c.afterSwitch);
  }
  locale.setLocale(i18n::AppLocale::en);
}

TEST_F(PairingPageTest, EnterWhileBusyDoesNothing) {
  ASSERT_TRUE(showsPaired(false));
  typeAndPair("2340", "wrong");
  auto* form = qobject_cast<ui::PairingForm*>(page->view()->body());
  ASSERT_TRUE(form->isBusy());
  EXPECT_FALSE(find<QPushButton>("pairButton")->isEnabled());
  QTest::keyClick(find<QLineEdit>("pairingKey"), Qt::Key_Return);
  QTest::keyClick(find<QLineEdit>("machineNumber"), Qt::Key_Return);
  ASSERT_TRUE(formIdle());
  EXPECT_EQ(fake.requestsTo("/auth/v1/token").size(), 1u);
}

TEST_F(PairingPageTest, TheKeyIsRevealedOnlyOnRequest) {
  ASSERT_TRUE(showsPaired(false));
  auto* key = find<QLineEdit>("pairingKey");
  auto* reveal = find<QToolButton>("revealKey");
  EXPECT_EQ(reveal->toolTip(), "Show key");
  QTest::mouseClick(reveal, Qt::LeftButton);
  EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(reveal->toolTip(), "Hide key");
  EXPECT_TRUE(key->inputMethodHints() & Qt::ImhNoPredictiveText);
  QTest::mouseClick(reveal, Qt::LeftButton);
  EXPECT_EQ(key->echoMode(), QLineEdit::Password);
}

TEST_F(PairingPageTest, MachineTypesAndSyncStatesAsShown) {
  session.set(services::MachineAccount{kEmail, "HARVESTER"});
  ASSERT_TRUE(showsPaired(true));
  EXPECT_EQ(text("type"), "HARVESTER");
  session.set(services::MachineAccount{kEmail, ""});
  ASSERT_TRUE(showsPaired(true));
  EXPECT_EQ(text("type"), "Unknown");
  EXPECT_EQ(ui::machineTypeText("forwarder"), "Forwarder");

  struct Case {
    HarvestSyncState state;
    QString text;
    bool syncNow;
  };
  const auto state = [](HarvestSyncPhase phase, std::int64_t count, std::optional<std::string> failure = {}) {
    HarvestSyncState s;
    s.phase = phase;
    s.objectCount = count;
    s.failure = std::move(failure);
    return s;
  };
  const std::vector<Case> cases{
      {state(HarvestSyncPhase::idle, 0), "Not synced yet", true},
      {state(HarvestSyncPhase::syncing, 0), "Downloading harvest objects...", false},
      {state(HarvestSyncPhase::done, 1), "1 harvest object available offline", true},
      {state(HarvestSyncPhase::done, 0), "0 harvest objects available offline", true},
      {state(HarvestSyncPhase::done, 12), "12 harvest objects available offline", true},
      {state(HarvestSyncPhase::failed, 0), "Sync failed", true},
      {state(HarvestSyncPhase::failed, 0, "sync.not_paired"), "This machine is not paired yet.", true},
      {state(HarvestSyncPhase::failed, 0, "sync.no_organization"), "This machine is not a member of any organization.",
       true},
      {state(HarvestSyncPhase::failed, 0, "sync.server_error"),
       "The server has a problem right now. What is recorded here waits and is sent later.", true},
      {state(HarvestSyncPhase::failed, 0, "backend.unreachable"),
       "Could not reach the server. What is recorded here waits and is sent when the connection is back.", true},
      {state(HarvestSyncPhase::failed, 0, "backend.bad_answer"), "Sync failed: The server's answer could not be read.",
       true},
      {state(HarvestSyncPhase::failed, 0, "unknown"), "Sync failed: Something went wrong.", true},
  };
  for (const Case& c : cases) {
    const ui::SyncStatusView view = ui::SyncStatusView::from(c.state);
    EXPECT_EQ(view.text, c.text) << c.state.toString();
    EXPECT_EQ(view.syncNowEnabled, c.syncNow) << c.state.toString();
  }

  // "Sync now" runs a user-initiated sync; disabled while it runs.
  run(client->authentication.signInWithCredentials(kEmail, kKey));
  addOrganization(1, 17, {1, 2});
  QTest::mouseClick(find<QPushButton>("syncNow"), Qt::LeftButton);
  EXPECT_EQ(text("syncText"), "Downloading harvest objects...");
  EXPECT_FALSE(find<QPushButton>("syncNow")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return sync->current().phase == HarvestSyncPhase::done; }, 30000));
  EXPECT_EQ(text("syncText"), "2 harvest objects available offline");
  EXPECT_TRUE(find<QPushButton>("syncNow")->isEnabled());
}

class UnpairTest : public PairingPageTest {
 protected:
  UnpairTest() {
    pair();
    EXPECT_TRUE(showsPaired(true));
  }

  // Clicks "Unpair" and answers the dialog with the button of `answer`.
  void unpairAnswering(const QString& answer) {
    // An earlier question is gone for good first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(find<QPushButton>("unpair"), Qt::LeftButton);
    QMessageBox* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = page->findChild<QMessageBox*>("unpairDialog")) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), i18n::t("pairing.unpairTitle"));
    for (QAbstractButton* button : dialog->buttons()) {
      if (button->text() == answer) QTest::mouseClick(button, Qt::LeftButton);
    }
  }
};

TEST_F(UnpairTest, CancellingChangesNothing) {
  unpairAnswering("Cancel");
  QCoreApplication::processEvents();
  EXPECT_TRUE(session.isPaired());
  EXPECT_TRUE(fake.requestsTo("/auth/v1/logout").empty());
  EXPECT_TRUE(find<QPushButton>("unpair")->isEnabled());
}

TEST_F(UnpairTest, ThePageMayGoWhileTheDialogIsOpen) {
  QTest::mouseClick(find<QPushButton>("unpair"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->findChild<QMessageBox*>("unpairDialog") != nullptr; }));
  page.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(session.isPaired());
  EXPECT_TRUE(fake.requestsTo("/auth/v1/logout").empty());
}

TEST_F(UnpairTest, ConfirmingSignsOutAndShowsTheForm) {
  unpairAnswering("Unpair");
  ASSERT_TRUE(showsPaired(false));
  EXPECT_FALSE(session.isPaired());
  EXPECT_EQ(fake.requestsTo("/auth/v1/logout").size(), 1u);
  EXPECT_FALSE(find<QToolButton>("revealKey")->toolTip().isEmpty());
}

TEST_F(UnpairTest, AFailedSignOutIsShownAndKeepsThePairing) {
  fake.addFault(fake_backend::Fault::errorAnswer("/auth/v1/logout", 500, "unexpected_failure", "logout broke"));
  unpairAnswering("Unpair");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !find<QLabel>("error")->isHidden(); }, 30000));
  EXPECT_EQ(text("error"), "The server refused the request.");
  EXPECT_TRUE(session.isPaired());
  EXPECT_TRUE(qobject_cast<ui::PairedView*>(page->view()->body()));
  EXPECT_TRUE(find<QPushButton>("unpair")->isEnabled());
}

// The question says what stays behind unsent: the outbox rows and machine
// events of the local database, in the program's language.
TEST_F(UnpairTest, TheQuestionSaysHowManyRecordsWaitToBeSent) {
  struct Case {
    i18n::AppLocale locale;
    int events;
    QString said;
  };
  const std::vector<Case> cases{
      {i18n::AppLocale::en, 0, "Nothing is waiting to be sent to the server."},
      {i18n::AppLocale::en, 1,
       "1 record is still waiting to be sent to the server. It stays on this machine and is sent after the next "
       "pairing."},
      {i18n::AppLocale::sv, 2,
       "2 poster väntar fortfarande på att skickas till servern. De finns kvar på maskinen och skickas efter nästa "
       "parkoppling."},
  };
  auto& locale = i18n::LocaleSettings::instance();
  int stored = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said.toStdString());
    locale.setLocale(c.locale);
    for (; stored < c.events; ++stored) {
      const std::string id = "e" + std::to_string(stored);
      run(client->localDatabase().database().run([id](local_db::Session& s) {
        s.executeScript("INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, "
                        "last_occurred_at, details, merge_key) VALUES ('" + id +
                        "', 'ink_pressure_high', 'warning', 'module', '2026-11-25T08:00:00Z', "
                        "'2026-11-25T08:00:00Z', '{}', '" + id + "')");
      }));
    }
    QTest::mouseClick(find<QPushButton>("unpair"), Qt::LeftButton);
    QMessageBox* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = page->findChild<QMessageBox*>("unpairDialog")) != nullptr; }));
    EXPECT_TRUE(dialog->text().endsWith(c.said)) << dialog->text().toStdString();
    page_tests::keepPicture(*dialog, QStringLiteral("unpair_question_%1_%2")
                                         .arg(i18n::languageCode(c.locale))
                                         .arg(c.events));
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return page->findChild<QMessageBox*>("unpairDialog") == nullptr;
    }));
  }
  locale.setLocale(i18n::AppLocale::en);
  EXPECT_TRUE(fake.requestsTo("/auth/v1/logout").empty());
}

// With the server out of reach the unpairing says at once that it waits for
// the connection, and keeps saying so (no minute of a greyed button and
// silence); "Stop waiting" ends it with the machine still paired and
// nothing sent or cleared.
TEST_F(UnpairTest, WithoutAConnectionItSaysAtOnceThatItWaitsAndTheWaitCanBeStopped) {
  for (auto language : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(language);
    const bool english = language == i18n::AppLocale::en;
    fake.refuseConnections();
    unpairAnswering(english ? "Unpair" : "Koppla bort");
    QLabel* waiting = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      waiting = find<QLabel>("unpairing");
      return waiting && waiting->isVisible();
    }, 30000)) << "nothing said at once";
    const QString said = english ? "Unpairing: waiting for the connection to the server…"
                                 : "Kopplar bort: väntar på anslutning till servern …";
    EXPECT_EQ(waiting->text(), said);
    auto* stop = find<QPushButton>("stopWaiting");
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->isVisible());
    EXPECT_EQ(stop->text(), english ? "Stop waiting" : "Sluta vänta");
    EXPECT_GE(stop->height(), shared_theme::kMinimumTarget);
    EXPECT_FALSE(find<QPushButton>("unpair")->isEnabled());
    // A minute on: still waiting, still saying so, no failure shown.
    for (int second = 0; second < 60; ++second) clock.advance(std::chrono::seconds(1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_EQ(waiting->text(), said);
    EXPECT_TRUE(find<QLabel>("error")->isHidden());
    page_tests::keepPicture(*page, QStringLiteral("unpair_waiting_%1").arg(i18n::languageCode(language)));

    QTest::mouseClick(stop, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(waiting->isVisible());
    EXPECT_FALSE(stop->isVisible());
    EXPECT_FALSE(find<QLabel>("error")->isHidden());
    EXPECT_EQ(text("error"), english ? "Unpairing stopped. The machine is still paired."
                                     : "Bortkopplingen avbröts. Maskinen är fortfarande parkopplad.");
    EXPECT_TRUE(find<QPushButton>("unpair")->isEnabled());
    EXPECT_TRUE(session.isPaired());
    page_tests::keepPicture(*page, QStringLiteral("unpair_stopped_%1").arg(i18n::languageCode(language)));
    // The stopped wait leaves nothing running: with the server back, the
    // time of a retry passes without a sign-out.
    fake.acceptConnections();
    clock.advance(services::MachinePairing::kConnectionRetry * 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(session.isPaired());
    EXPECT_TRUE(fake.requestsTo("/auth/v1/logout").empty());
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// The wait ends by itself when the server answers again: the unpairing then
// goes through as usual.
TEST_F(UnpairTest, WhenTheServerAnswersAgainTheWaitingUnpairingGoesThrough) {
  fake.refuseConnections();
  unpairAnswering("Unpair");
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("unpairing") && find<QLabel>("unpairing")->isVisible(); }, 30000));
  // The first try has failed; the next one finds the server back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return logs.count("pairing: unpairing waits") == 1; }, 30000));
  fake.acceptConnections();
  clock.advance(services::MachinePairing::kConnectionRetry);
  ASSERT_TRUE(showsPaired(false));
  EXPECT_FALSE(session.isPaired());
  EXPECT_EQ(fake.requestsTo("/auth/v1/logout").size(), 1u);
}

// The backend refuses the machine's session: its token ("JWT could not be
// decoded") and its refresh token. The program runs as after a start, with
// its catch-up, and two markings wait unsent.
class RefusedSessionTest : public PairingPageTest {
 protected:
  RefusedSessionTest() {
    addOrganization(1, 17, {1});
    pair();
    seedUnsentMarkings();
    catchUp = std::make_unique<services::BackendCatchUp>(*client, session, *sync, services::CatchUpPauses(),
                                                         logs.logger());
  }

  ~RefusedSessionTest() override { catchUp.reset(); }

  void refuseTheSession() { refuseSession(true); }

  // Until nothing runs: no run of the catch-up, no sync (bounded).
  bool settled() {
    return QTest::qWaitFor([&] { return !catchUp->running() && sync->current().phase != HarvestSyncPhase::syncing; },
                           30000);
  }

  // Every text the panel shows now.
  QStringList shownTexts() {
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (label->isVisibleTo(page.get())) texts << label->text();
    }
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
      if (button->isVisibleTo(page.get())) texts << button->text();
    }
    return texts;
  }

  // The panel says the machine is signed out and what to do, in the
  // language in force, and shows nothing of the backend's error.
  void expectToldSignedOut(bool english) {
    EXPECT_EQ(text("paired").toStdString(), english ? "Signed out" : "Utloggad");
    EXPECT_EQ(text("syncText").toStdString(),
              english ? "The server no longer accepts this machine's session. Press “Sync now” to try again. "
                        "If it is still refused, unpair the machine and pair it again with its pairing key. Nothing "
                        "recorded here is lost."
                      : "Servern godtar inte längre maskinens session. Tryck på ”Synka nu” för att försöka "
                        "igen. Avvisas den fortfarande, koppla bort maskinen och parkoppla den igen med dess "
                        "parkopplingsnyckel. Inget som registrerats här går förlorat.");
    const QString all = shownTexts().join(QStringLiteral(" | "));
    for (const char* raw : {"BackendError", "JWT", "PGRST", "status 401", "Refresh Token"}) {
      EXPECT_FALSE(all.contains(QLatin1String(raw))) << raw << " shown: " << all.toStdString();
    }
  }

  std::unique_ptr<services::BackendCatchUp> catchUp;
};

// The refusal is told as a sign-out with what to do, in English and
// Swedish; nothing tries the session again by itself however long the
// program runs, also once the backend would accept it again; "Sync now"
// tries it (while still refused it says so again), and once the backend
// accepts the session it sends the markings that waited and says how the
// sync went.
TEST_F(RefusedSessionTest, IsToldNotTriedByItselfAndTriedAgainBySyncNow) {
  ASSERT_TRUE(showsPaired(true));
  refuseTheSession();
  run(catchUp->run());
  ASSERT_TRUE(settled());
  EXPECT_EQ(sync->current().phase, HarvestSyncPhase::failed) << sync->current().toString();
  expectToldSignedOut(true);
  auto& locale = i18n::LocaleSettings::instance();
  locale.setLocale(i18n::AppLocale::sv);
  expectToldSignedOut(false);
  EXPECT_EQ(find<QPushButton>("syncNow")->text().toStdString(), "Synka nu");
  locale.setLocale(i18n::AppLocale::en);
  EXPECT_TRUE(sentMarkings.empty());

  // Two hours of the program's time, then the backend accepts the session
  // again and two more hours pass: no request at all without the operator.
  const std::size_t asked = fake.requests().size();
  for (int minute = 0; minute < 240; ++minute) {
    if (minute == 120) fake.clearFaults();
    clock.advance(std::chrono::minutes(1));
    QCoreApplication::processEvents();
    ASSERT_TRUE(settled());
    ASSERT_EQ(fake.requests().size(), asked) << "a request without the operator after " << minute + 1 << " min";
  }
  EXPECT_FALSE(catchUp->waitingPause());
  EXPECT_TRUE(sentMarkings.empty());
  expectToldSignedOut(true);

  // Refused again: "Sync now" asks the backend for the session and says the
  // machine is still signed out.
  refuseTheSession();
  fake.clearRequests();
  QTest::mouseClick(find<QPushButton>("syncNow"), Qt::LeftButton);
  ASSERT_TRUE(settled());
  EXPECT_FALSE(fake.requestsTo("/auth/v1/token").empty()) << "\"Sync now\" did not try the session";
  expectToldSignedOut(true);
  EXPECT_TRUE(sentMarkings.empty());

  // Accepted: "Sync now" in Swedish signs in again with the stored session,
  // syncs, sends what waited and says so in Swedish.
  fake.clearFaults();
  locale.setLocale(i18n::AppLocale::sv);
  QTest::mouseClick(find<QPushButton>("syncNow"), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return sentMarkings.size() == 2; })) << sentMarkings.size();
  ASSERT_TRUE(settled());
  EXPECT_EQ(sentMarkings, (std::vector<std::string>{"ABC", "DEF"}));
  EXPECT_EQ(sync->current(), (HarvestSyncState{HarvestSyncPhase::done, 1, std::nullopt}))
      << sync->current().toString();
  EXPECT_EQ(text("paired").toStdString(), "Parkopplad");
  EXPECT_EQ(text("syncText").toStdString(), "1 skördat objekt är tillgängligt offline");
  locale.setLocale(i18n::AppLocale::en);
  EXPECT_EQ(text("paired").toStdString(), "Paired");
  EXPECT_EQ(text("syncText").toStdString(), "1 harvest object available offline");
}

// The backend will not renew the session (it refuses its refresh token)
// while the machine works: the machine goes on as its stored identity. A
// print after the refusal is recorded and waits unsent, the panel says at
// once, in both languages, that the machine is signed out, and nothing asks
// the backend by itself; "Sync now" while it is still refused sends nothing,
// and once the backend takes the session again "Sync now" sends every
// marking that waited, each once.
TEST_F(RefusedSessionTest, APrintAfterARefusedRenewalIsRecordedAndSentOnceTheSessionIsBack) {
  ASSERT_TRUE(showsPaired(true));
  run(sync->sync());
  ASSERT_EQ(sync->current(), (HarvestSyncState{HarvestSyncPhase::done, 1, std::nullopt}));
  const auto print = [&](const char* tag) {
    auto& control = client->controlMeasurement;
    run(control.recordMarking(r1Marking(171, tag, clock.nowUtc())));
    run(control.drainOutbox());
  };
  const auto unsent = [&] {
    std::vector<std::string> tags;
    for (const auto& row : run(local().harvestObjectUniquePrinterMarkDao().loadUnsynced())) {
      tags.push_back(row.markingRow2);
    }
    std::sort(tags.begin(), tags.end());
    return tags;
  };
  const auto sent = [&] {
    std::vector<std::string> tags = sentMarkings;
    std::sort(tags.begin(), tags.end());
    return tags;
  };
  print("P1");
  EXPECT_EQ(sent(), (std::vector<std::string>{"ABC", "DEF", "P1"}));

  // The token runs out and the backend refuses its renewal.
  refuseSession(false);
  clock.advance(std::chrono::hours(2));
  print("P2");
  ASSERT_FALSE(fake.requestsTo("/auth/v1/token").empty()) << "the renewal was not asked for";
  EXPECT_EQ(sync->current().failure, services::sync_failures::signedOut) << sync->current().toString();
  expectToldSignedOut(true);
  auto& locale = i18n::LocaleSettings::instance();
  locale.setLocale(i18n::AppLocale::sv);
  expectToldSignedOut(false);
  locale.setLocale(i18n::AppLocale::en);

  // Printing goes on: recorded as the machine's user, kept unsent, nothing
  // asked of the backend, however long the program runs.
  fake.clearRequests();
  print("P3");
  const std::optional<std::string> user = client->authentication.currentUserId();
  EXPECT_EQ(user, std::optional<std::string>("user-7"));
  EXPECT_EQ(unsent(), (std::vector<std::string>{"P2", "P3"}));
  for (int minute = 0; minute < 30; ++minute) {
    clock.advance(std::chrono::minutes(1));
    QCoreApplication::processEvents();
    ASSERT_TRUE(settled());
  }
  EXPECT_TRUE(fake.requests().empty()) << fake.requests().size() << " requests without the operator";
  EXPECT_EQ(sent(), (std::vector<std::string>{"ABC", "DEF", "P1"}));
  expectToldSignedOut(true);

  // "Sync now" while still refused: signed out, nothing sent.
  QTest::mouseClick(find<QPushButton>("syncNow"), Qt::LeftButton);
  ASSERT_TRUE(settled());
  expectToldSignedOut(true);
  EXPECT_EQ(unsent(), (std::vector<std::string>{"P2", "P3"}));

  // Taken again: what waited goes out, each marking once.
  fake.clearFaults();
  QTest::mouseClick(find<QPushButton>("syncNow"), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return unsent().empty(); })) << "still unsent: " << unsent().size();
  ASSERT_TRUE(settled());
  print("P4");
  EXPECT_EQ(sent(), (std::vector<std::string>{"ABC", "DEF", "P1", "P2", "P3", "P4"}));
  EXPECT_EQ(text("paired").toStdString(), "Paired");
}

// The signed-out panel in the theme, in both languages, at the window's
// two sizes, checked as a person checks the pictures.
TEST_F(RefusedSessionTest, ScreenshotsOfASignedOutMachine) {
  shared_theme::AppTheme::current().apply(*qApp);
  page.reset();
  page = std::make_unique<ui::MachinePairingPage>(ui::PairingServices{*pairing, session, *sync});
  page->show();
  ASSERT_TRUE(showsPaired(true));
  refuseTheSession();
  run(catchUp->run());
  ASSERT_TRUE(settled());
  auto& locale = i18n::LocaleSettings::instance();
  for (auto language : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    locale.setLocale(language);
    for (const QSize size : {QSize(1045, 640), QSize(1024, 768)}) {
      page->resize(size);
      expectToldSignedOut(language == i18n::AppLocale::en);
      page_tests::checkAndKeepPicture(*page, QStringLiteral("pairing_signed_out_%1_%2x%3")
                                                 .arg(i18n::languageCode(language))
                                                 .arg(size.width())
                                                 .arg(size.height()));
    }
  }
  locale.setLocale(i18n::AppLocale::en);
}

// A server error during the sync, and a request time-out (408: tried again
// later, as a server error is), read as the server's trouble, in the
// operator's language, never as the server's own text.
TEST_F(PairingPageTest, AServerErrorOfTheSyncIsToldWithoutItsText) {
  addOrganization(1, 17, {1});
  pair();
  ASSERT_TRUE(showsPaired(true));
  for (const int status : {500, 408}) {
    fake.clearFaults();
    auto broken = fake_backend::Fault::errorAnswer("/rest/", status, "XX000", "injected server error");
    broken.times = -1;
    fake.addFault(broken);
    run(sync->sync(true));
    EXPECT_EQ(text("paired").toStdString(), "Paired") << status;
    EXPECT_EQ(text("syncText").toStdString(),
              "The server has a problem right now. What is recorded here waits and is sent later.")
        << status;
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
    EXPECT_EQ(text("paired").toStdString(), "Parkopplad") << status;
    EXPECT_EQ(text("syncText").toStdString(),
              "Servern har problem just nu. Det som registrerats här väntar och skickas senare.")
        << status;
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  }
}

// Both views in the theme, checked as a person checks the pictures; with
// BRANNOC_PAGE_SHOTS set they are kept there.
TEST_F(PairingPageTest, ScreenshotsOfBothViewsInTheTheme) {
  shared_theme::AppTheme::current().apply(*qApp);
  page.reset();
  page = std::make_unique<ui::MachinePairingPage>(ui::PairingServices{*pairing, session, *sync});
  page->resize(700, 640);
  page->show();
  ASSERT_TRUE(showsPaired(false));
  find<QLineEdit>("machineNumber")->setText("2340");
  find<QLineEdit>("pairingKey")->setText("secret");
  page_tests::checkAndKeepPicture(*page, QStringLiteral("pairing_form_theme"));
  session.set(services::MachineAccount{kEmail, "harvester"});
  ASSERT_TRUE(showsPaired(true));
  sync->sync();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sync->current().phase == HarvestSyncPhase::failed; }, 30000));
  page_tests::checkAndKeepPicture(*page, QStringLiteral("pairing_paired_theme"));
}

// Both views in Swedish in the theme, each with its failure shown (the
// longest texts of the panel), checked as a person checks the pictures.
TEST_F(PairingPageTest, ScreenshotsInSwedishWithTheFailuresShown) {
  shared_theme::AppTheme::current().apply(*qApp);
  auto& locale = i18n::LocaleSettings::instance();
  locale.setLocale(i18n::AppLocale::sv);
  page.reset();
  page = std::make_unique<ui::MachinePairingPage>(ui::PairingServices{*pairing, session, *sync});
  page->resize(700, 640);
  page->show();
  ASSERT_TRUE(showsPaired(false));
  typeAndPair("2340", "wrong");
  ASSERT_TRUE(formIdle());
  EXPECT_EQ(text("error"), "Kontot eller nyckeln godtogs inte.");
  page_tests::checkAndKeepPicture(*page, QStringLiteral("pairing_form_theme_sv"));

  pair();
  ASSERT_TRUE(showsPaired(true));
  fake.addFault(fake_backend::Fault::errorAnswer("/auth/v1/logout", 500, "unexpected_failure", "logout broke"));
  run(pairing->unpair());
  EXPECT_EQ(text("error"), "Servern avvisade begäran.");
  EXPECT_TRUE(session.isPaired());
  page_tests::checkAndKeepPicture(*page, QStringLiteral("pairing_paired_theme_sv"));
  locale.setLocale(i18n::AppLocale::en);
  EXPECT_EQ(text("error"), "The server refused the request.");
  QCoreApplication::processEvents();  // the layout follows the new texts
  page_tests::checkAndKeepPicture(*page, QStringLiteral("pairing_paired_theme_en"));
}

}  // namespace
}  // namespace machine_test
