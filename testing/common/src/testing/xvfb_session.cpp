/*
 * Starts an Xvfb process, learns its display number from its standard output and stops it on
 * destruction. A failure after the session is made returns null, and the destructor ends whatever
 * was started.
 */
#include "testing/xvfb_session.h"

#include <QStandardPaths>
#include <QTest>

namespace testing_support {

bool XvfbSession::available() { return !QStandardPaths::findExecutable("Xvfb").isEmpty(); }

std::unique_ptr<XvfbSession> XvfbSession::start(int width, int height) {
  const QString binary = QStandardPaths::findExecutable("Xvfb");
  if (binary.isEmpty()) return nullptr;
  auto session = std::unique_ptr<XvfbSession>(new XvfbSession);
  session->_process.start(binary, {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(width).arg(height),
                                   "-nolisten", "tcp"});
  if (!session->_process.waitForStarted(30000)) return nullptr;
  QByteArray out;
  const bool named = QTest::qWaitFor(
      [&] {
        // The number may arrive in pieces, so output is gathered until a newline; a server that
        // exits early ends the wait too.
        out += session->_process.readAllStandardOutput();
        return out.contains('\n') || session->_process.state() != QProcess::Running;
      },
      30000);
  if (!named || session->_process.state() != QProcess::Running) return nullptr;
  bool ok = false;
  const int display = out.trimmed().toInt(&ok);
  if (!ok) return nullptr;
  // Output "99\n" becomes ":99".
  session->_display = QString(":%1").arg(display).toStdString();
  return session;
}

XvfbSession::~XvfbSession() {
  if (_process.state() == QProcess::NotRunning) return;
  _process.terminate();
  // Asks politely first and kills only a server that has not ended in time.
  if (!_process.waitForFinished(30000)) _process.kill();
  _process.waitForFinished(2000);
}

}  // namespace testing_support
