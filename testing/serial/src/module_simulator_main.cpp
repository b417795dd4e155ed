// The simulated printer module as a program of its own, for running the
// application against it by hand (scripts/run.sh --simulated-module).
//
//   brannoc-module-simulator [--device-file FILE]
//
// Opens a pseudo-terminal pair, speaks the module's frames on the master end
// and writes the slave's device path on stdout ("device /dev/pts/N") and,
// with --device-file, into FILE. The application finds it as a USB serial
// port through the test libserialport (LIBSERIALPORT_PATH) with
// BRANNOC_FAKE_SERIAL_PORTS="ttyUSB0|<device>|...". Each print is written on
// stdout. Runs until it is terminated.
#include <csignal>
#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>

#include <sys/socket.h>
#include <unistd.h>

#include "communication/types/quarnel_codes.h"
#include "testing/module_link.h"
#include "testing/module_simulator.h"
#include "testing/pty_pair.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(gSignalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString deviceFile;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--device-file" && i + 1 < args.size()) {
      deviceFile = args[++i];
    } else {
      std::fprintf(stderr, "usage: brannoc-module-simulator [--device-file FILE]\n");
      return 2;
    }
  }

  // End cleanly on SIGTERM and SIGINT.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) return 1;
  QSocketNotifier signalNotifier(gSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);

  testing_support::PtyPair pair;
  testing_support::PtyEndpoint endpoint(pair.masterFd());
  testing_support::SimulatedModule module(endpoint);
  QObject::connect(&module, &testing_support::SimulatedModule::commandReceived, &app,
                   [&module](const testing_support::ReceivedCommand& command) {
                     if (command.code == communication::QuarnelCommandId(communication::QuarnelCommandId::PRINT).code()) {
                       std::printf("print: %s\n", module.entities().printString.c_str());
                       std::fflush(stdout);
                     }
                   });

  std::printf("device %s\n", pair.devicePath().c_str());
  std::fflush(stdout);
  if (!deviceFile.isEmpty()) {
    QFile file(deviceFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    file.write(QByteArray::fromStdString(pair.devicePath()));
  }
  return QCoreApplication::exec();
}
