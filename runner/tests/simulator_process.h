#pragma once

// The module simulator program started as scripts/run.sh starts it.

#include <QByteArray>
#include <QProcess>
#include <QTest>
#include "build_paths.h"

namespace runner_tests {

// Starts the simulator in `simulator` (its output channels merged) and
// answers the pseudo-terminal it serves ("/dev/pts/N"), or an empty text
// when it did not come up naming one.
inline QByteArray startModuleSimulator(QProcess& simulator) {
  simulator.setProcessChannelMode(QProcess::MergedChannels);
  simulator.start(QString::fromUtf8(build_paths::moduleSimulator), {});
  if (!simulator.waitForStarted(30000)) return {};
  QByteArray out;
  const bool named = QTest::qWaitFor(
      [&] {
        out += simulator.readLine();
        return out.endsWith('\n') || simulator.state() != QProcess::Running;
      },
      30000);
  if (!named || !out.startsWith("device /dev/")) return {};
  return out.mid(7).trimmed();
}

}  // namespace runner_tests
