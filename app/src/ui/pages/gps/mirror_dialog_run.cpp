// The set-up run of the mirror dialog: frees the GPS port, settles the port
// and rate the mirror reads (configured, chosen, or found by detection), has
// the set-up program apply the plan, and points this program's GPS at its
// copy or back at its saved port. Every step after a wait checks that the
// dialog is still there; a run whose dialog went still puts the GPS back.

#include <regex>

#include "foundation/async.h"
#include "foundation/waiter.h"
#include "gps/gps_port_detector.h"
#include "i18n/texts.h"
#include "ui/pages/gps/mirror_dialog.h"

namespace ui {

namespace {

QString t(const char* key, const i18n::Args& args = {}) { return i18n::t(QString("gps.mirror.") + key, args); }
QString q(const std::string& text) { return QString::fromStdString(text); }

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Waits until the GPS connection is closed, at most `limit`.
QCoro::Task<> waitClosed(gps::SerialPortConnectionCubit& connection, foundation::TimerFactory& timers,
                         std::chrono::milliseconds limit) {
  using Kind = gps::SerialPortConnectionState::Kind;
  auto closedNow = [&connection] {
    const auto& state = connection.current();
    return !state.is(Kind::connecting) && !state.is(Kind::connected);
  };
  if (closedNow()) co_return;
  foundation::Waiter waiter;
  QObject::connect(&connection, &gps::SerialPortConnectionCubit::changed, waiter.context(), [&waiter, closedNow] {
    if (closedNow()) waiter.finish();
  });
  auto timer = timers.createTimer();
  timer->setSingleShot(true);
  QObject::connect(timer.get(), &foundation::Timer::timeout, waiter.context(), [&waiter] { waiter.finish(); });
  timer->start(limit);
  co_await waiter;
}

template <typename T>
QCoro::Task<T> waitFor(std::shared_ptr<foundation::Pending<T>> pending) {
  co_return co_await pending->wait();
}

void connectGps(gps::Gps& gps, std::optional<int> rate, const std::string& port) {
  auto connecting = gps.serialPortConnectionCubit().connect(rate, port, true);
  foundation::startDetached(std::move(connecting), "gps mirror: connect the GPS");
}

// What the dialog says once the set-up program has ended.
void showOutcome(MirrorDialogModel& after, const services::MirrorSetupResult& result,
                 const std::optional<gps::MirrorSpec>& mirror, const std::optional<std::string>& mapRead,
                 const std::optional<std::string>& appRead, const std::string& setupProgram);

}  // namespace

void MirrorSetupDialog::reconnect(gps::Gps& gps) {
  auto& config = gps.portConfigRepository();
  const auto port = config.getPortName();
  if (!port) return;
  connectGps(gps, config.getBaudRate(), *port);
}

QCoro::Task<> MirrorSetupDialog::run(QPointer<MirrorSetupDialog> dialog, MirrorDialogServices services) {
  std::string failure;
  try {
    auto steps = runSteps(dialog, services);
    co_await std::move(steps);
    co_return;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (services.gps) reconnect(*services.gps);
  if (!dialog) co_return;
  dialog->_model.phase = MirrorPhase::failed;
  dialog->_model.status = t("somethingWentWrong", {q(failure)});
  dialog->rebuild();
}

QCoro::Task<> MirrorSetupDialog::runSteps(QPointer<MirrorSetupDialog> dialog, MirrorDialogServices services) {
  gps::Gps& gps = *services.gps;
  auto& model = dialog->_model;
  // 1. The values of this run.
  const auto outputs = model.outputs();
  const auto* mapRow = model.rowWith(MirrorRole::map);
  const auto* appRow = model.rowWith(MirrorRole::app);
  const std::optional<std::string> mapRead = mapRow ? mapRow->readName() : std::nullopt;
  const std::optional<std::string> appRead = appRow ? appRow->readName() : std::nullopt;
  const auto config = model.config;
  const auto chosen = model.source;
  const auto inUse = model.namesInUse();
  const auto candidates = model.sourceCandidates();

  // 2. Running.
  model.phase = MirrorPhase::running;
  model.status = t("preparing");
  model.details.clear();
  dialog->rebuild();

  // 3. The GPS lets go of its port.
  gps.serialPortConnectionCubit().disconnect();
  {
    auto closing = waitClosed(gps.serialPortConnectionCubit(), *services.timers, kDisconnectWait);
    co_await std::move(closing);
  }
  if (!dialog) {
    reconnect(gps);
    co_return;
  }

  // 4. The port and rate the mirror reads.
  std::optional<gps::MirrorSpec> mirror;
  if (!outputs.empty()) {
    if (config && chosen && *chosen == config->sourcePort) {
      mirror = gps::MirrorSpec{*chosen, config->baudRate, outputs};
    } else if (chosen && inUse.count(upper(*chosen))) {
      mirror = gps::MirrorSpec{*chosen, config ? config->baudRate : gps::GpsMirrorConfig::defaultBaudRate, outputs};
    } else {
      dialog->_model.status = t("searching");
      dialog->rebuild();
      std::vector<std::string> tryPorts;
      if (chosen) tryPorts.push_back(gps::portPathFor(*chosen));
      else
        for (const auto& name : candidates) tryPorts.push_back(gps::portPathFor(name));
      auto excluded = gps.portsInUse();
      gps::GpsPortDetector::Log log = [dialog](const std::string& line) {
        // Only the detector's attempt line ("gps detect: trying <port> at
        // <rate>") names a port and a rate; its other lines ("… answered at
        // 9600: …") do not. The rate is bounded so that reading it cannot fail.
        static const std::regex attempt(R"(^gps detect: trying (\S+) at (\d{1,7})$)");
        std::smatch match;
        if (!std::regex_match(line, match, attempt)) return;
        if (!dialog || dialog->_model.phase != MirrorPhase::running) return;
        dialog->_model.status =
            t("searchingOn", {q(gps::portDisplayName(match[1].str())), std::stoi(match[2].str())});
        dialog->rebuild();
      };
      std::optional<gps::GpsPortCandidate> found;
      auto detection = foundation::startPending(gps.portDetector().detect(std::move(excluded), log, std::move(tryPorts)));
      bool timedOut = false;
      try {
        auto bounded = foundation::withTimeout(waitFor(detection), kDetectionLimit, "no GPS found in time",
                                               *services.timers);
        found = co_await std::move(bounded);
      } catch (const foundation::TimeoutException&) {
        timedOut = true;
      } catch (const std::exception&) {
        found.reset();
      }
      if (timedOut) {
        if (dialog) {
          dialog->_model.phase = MirrorPhase::failed;
          dialog->_model.status = chosen ? t("noDataOn", {q(*chosen)}) : t("noDataAny");
          dialog->rebuild();
        }
        // The detector still holds the port it listens on: the GPS comes
        // back once it has let go.
        try {
          auto ending = waitFor(detection);
          co_await std::move(ending);
        } catch (const std::exception&) {
        }
        reconnect(gps);
        co_return;
      }
      if (!dialog) {
        reconnect(gps);
        co_return;
      }
      if (!found) {
        dialog->_model.phase = MirrorPhase::failed;
        dialog->_model.status = chosen ? t("noDataOn", {q(*chosen)}) : t("noDataAny");
        dialog->rebuild();
        reconnect(gps);
        co_return;
      }
      mirror = gps::MirrorSpec{gps::portDisplayName(found->portName), found->baudRate, outputs};
    }
  }

  // 5. The prompt.
  dialog->_model.status = mirror ? t("gpsFoundApprove", {q(mirror->source), mirror->baud}) : t("approve");
  dialog->rebuild();

  // 6. The set-up program.
  const auto plan = dialog->_model.plan(mirror);
  // The set-up may outlive this run (the wait is bounded, the program is
  // not): its function, and what that holds, stays until it ends.
  auto runSetup = std::make_shared<std::function<QCoro::Task<services::MirrorSetupResult>(gps::PortPlan)>>(
      services.runSetup);
  auto setup = foundation::startPending((*runSetup)(plan));
  setup->whenSettled([runSetup] {});
  services::MirrorSetupResult result;
  try {
    auto bounded = foundation::withTimeout(waitFor(setup), kSetupLimit, "the set-up program did not end",
                                           *services.timers);
    result = co_await std::move(bounded);
  } catch (const foundation::TimeoutException&) {
    reconnect(gps);
    if (!dialog) co_return;
    dialog->_model.phase = MirrorPhase::failed;
    dialog->_model.status = i18n::tn("gps.mirror.setupTimedOut", kSetupLimit.count());
    dialog->rebuild();
    co_return;
  }

  // 7/8/9. This program's GPS, then the dialog when it is still there.
  const bool done = result.outcome == services::MirrorSetupOutcome::done;
  if (done && mirror && appRead) {
    const auto port = gps::portPathFor(*appRead);
    gps.portConfigRepository().savePortName(port);
    gps.portConfigRepository().saveBaudRate(mirror->baud);
    connectGps(gps, mirror->baud, port);
  } else {
    reconnect(gps);
  }
  if (!dialog) co_return;
  showOutcome(dialog->_model, result, mirror, mapRead, appRead, services.setupProgram);
  dialog->rebuild();
}

namespace {

void showOutcome(MirrorDialogModel& after, const services::MirrorSetupResult& result,
                 const std::optional<gps::MirrorSpec>& mirror, const std::optional<std::string>& mapRead,
                 const std::optional<std::string>& appRead, const std::string& setupProgram) {
  const bool done = result.outcome == services::MirrorSetupOutcome::done;
  after.details = q(result.log);
  if (done) {
    after.phase = MirrorPhase::done;
    QString status = t("done");
    if (mirror && mapRead) status += " " + t("setMapTo", {q(*mapRead)});
    if (mirror && appRead) status += " " + t("appReads", {q(*appRead)});
    after.status = status;
  } else {
    after.phase = MirrorPhase::failed;
    switch (result.outcome) {
      case services::MirrorSetupOutcome::declined: after.status = t("adminRequired"); break;
      case services::MirrorSetupOutcome::missing: after.status = t("programMissing", {q(setupProgram)}); break;
      default: after.status = t("applyFailed"); break;
    }
  }
}

}  // namespace

}  // namespace ui
