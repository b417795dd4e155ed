#pragma once

// The set-up program run as the machine runs it (its own entry points), with
// its machine folder and device folder in a temporary folder, and helpers to
// talk to terminals with a bound.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "testing/temp_dir.h"
#include "build_paths.h"

namespace kelvaro_tests {

using namespace std::chrono_literals;

// Reads from `fd` until `expected` has arrived or `bound` has passed.
inline std::string readUntil(int fd, const std::string& expected, std::chrono::milliseconds bound = 5s) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + bound;
  while (got.find(expected) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[512];
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

inline int openRaw(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
  }
  return fd;
}

inline void writeAll(int fd, const std::string& text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// What a finished run of the set-up program gave.
struct Finished {
  bool ended = false;  // false: still running after the bound (then killed)
  int code = -1;
  std::string output;
};

// The program with its folders in `dir`: the machine's folder dir/quarnel,
// the device folder dir/dev.
class KelvaroRig {
 public:
  testing_support::TempDir dir;
  std::filesystem::path machine = dir.path() / "quarnel";
  std::filesystem::path devices = dir.path() / "dev";
  // Run under the file mode mask 000, as a careless caller might.
  bool noUmask = false;
  // Extra variables of the program's environment.
  QProcessEnvironment extra;

  // Starts the program with `args` in `process`.
  void start(QProcess& process, const QStringList& args) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("ProgramData", QString::fromStdString(dir.path().string()));
    env.insert("BRANNOC_DEVICE_DIR", QString::fromStdString(devices.string()));
    env.remove("PKEXEC_UID");
    for (const auto& key : extra.keys()) env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = QString::fromUtf8(build_paths::kelvaroProgram);
    if (noUmask) process.start("/bin/sh", QStringList{"-c", "umask 000; exec \"$0\" \"$@\"", program} + args);
    else process.start(program, args);
  }
  // `kelvaro --apply --plan <planFile>`, waited for at most `bound`.
  Finished apply(const std::filesystem::path& planFile, std::chrono::milliseconds bound = 15s) {
    QProcess process;
    start(process, {"--apply", "--plan", QString::fromStdString(planFile.string())});
    Finished out;
    out.ended = process.waitForFinished(static_cast<int>(bound.count()));
    if (!out.ended) {
      process.kill();
      process.waitForFinished(5000);
    }
    out.code = process.exitCode();
    out.output = process.readAll().toStdString();
    return out;
  }
  Finished applyText(const std::string& plan) { return apply(dir.write("plan.json", plan)); }
  std::string file(const std::string& name) const {
    return std::filesystem::exists(machine / name) ? testing_support::TempDir::read(machine / name) : "<none>";
  }
};

// Waits until `process` has written `line` (consumed from `output` with what
// came before it), at most 10 s.
inline void waitForLine(QProcess& process, std::string& output, const std::string& line) {
  QSignalSpy ready(&process, &QProcess::readyRead);
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (output.find(line) == std::string::npos && std::chrono::steady_clock::now() < end) {
    output += process.readAll().toStdString();
    if (output.find(line) != std::string::npos) break;
    ready.wait(1000);
  }
  ASSERT_NE(output.find(line), std::string::npos) << output;
  output.erase(0, output.find(line) + line.size());
}

}  // namespace kelvaro_tests
