#pragma once

// Where the runner's tests leave their screenshots for a person to look at:
// a folder of the test process's own in the system's temporary folder
// (brannoc-runner-shots-XXXXXX), so parallel runs never write over each
// other's pictures. It stays after the run; its path is printed once.
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QDir>
#include <QString>

namespace runner_tests {

inline QString screenshotPath(const QString& name) {
  static const QString folder = [] {
    QByteArray pattern = QDir::temp().filePath(QStringLiteral("brannoc-runner-shots-XXXXXX")).toLocal8Bit();
    const char* made = ::mkdtemp(pattern.data());
    if (!made) return QDir::tempPath();
    std::printf("screenshots in %s\n", made);
    return QString::fromLocal8Bit(made);
  }();
  return folder + QLatin1Char('/') + name;
}

}  // namespace runner_tests
