/*
 * Runs an external set-up program with raised rights and turns its exit code and output into a
 * result. A run checks that the program exists, writes the plan into a fresh private folder,
 * suspends while the child process works, then reads the log back before the folder goes. The
 * program path comes from an installed polkit action file when that names a usable executable,
 * otherwise from the application's own folder. The folder object lives in the coroutine, so errors
 * thrown on the way also remove it.
 */
#include "services/gps/gps_mirror_setup.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>

#include "foundation/waiter.h"
#include "gps/mirror/bounded_json.h"

namespace services {

namespace {

class ProcessElevation final : public Elevation {
 public:
  explicit ProcessElevation(std::string tool) : _tool(std::move(tool)) {}

  // The parameters are taken by value because the coroutine outlives the caller's expressions:
  // they stay in its frame across the wait.
  QCoro::Task<int> run(std::string program, std::vector<std::string> arguments, std::string logFile) override {
    QProcess process;
    QStringList args;
    QString executable = QString::fromStdString(program);
    // With a tool, the program becomes the tool's first argument: tool "pkexec" and program
    // "/x/kelvaro" start pkexec with "/x/kelvaro" followed by the arguments.
    if (!_tool.empty()) {
      executable = QString::fromStdString(_tool);
      args << QString::fromStdString(program);
    }
    for (const auto& argument : arguments) args << QString::fromStdString(argument);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QString::fromStdString(logFile));
    // Reading from the null device gives the child end of file at once, so it cannot hang waiting
    // for input.
    process.setStandardInputFile(QProcess::nullDevice());
    foundation::Waiter waiter;
    QObject::connect(&process, &QProcess::finished, waiter.context(), [&waiter] { waiter.finish(); });
    // QProcess does not emit finished when the start fails, so without this handler the wait would
    // never end. Errors while the process still runs do not end it.
    QObject::connect(&process, &QProcess::errorOccurred, waiter.context(), [&waiter, &process](QProcess::ProcessError e) {
      if (e == QProcess::FailedToStart || process.state() == QProcess::NotRunning) waiter.finish();
    });
    process.start(executable, args);
    co_await waiter;
    if (process.error() == QProcess::FailedToStart) {
      if (!_tool.empty()) co_return kNotAuthorised;
      throw std::runtime_error("cannot start " + program + ": " + process.errorString().toStdString());
    }
    // The exit code means nothing after a crash; -1 is neither 0, 126 nor 127, so runMirrorSetup
    // reports it as failed.
    if (process.exitStatus() == QProcess::CrashExit) co_return -1;
    co_return process.exitCode();
  }

 private:
  std::string _tool;
};

// The private folder of one run, removed with its files when the run ends.
class RunFolder {
 public:
  RunFolder() {
    std::string pattern = (std::filesystem::path(QDir::tempPath().toStdString()) / "gps_mirror_setup.XXXXXX").string();
    // mkdtemp makes the folder with mode 0700: nobody else can put or change
    // a file in it while the elevated program reads the plan.
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
    _path = pattern;
  }
  ~RunFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

void writePrivateFile(const std::filesystem::path& file, const std::string& text) {
  // O_EXCL makes the open fail if the name already exists, so an existing file or link is never
  // written through.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
  std::size_t done = 0;
  // A write may take only part of the text: if 3000 of 5000 bytes go out, the next call starts at
  // byte 3000 with 2000 left. An interrupted call is repeated.
  while (done < text.size()) {
    const auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The message is taken before close, which may change errno.
      const std::string why = std::strerror(errno);
      ::close(fd);
      throw std::runtime_error("cannot write " + file.string() + ": " + why);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

std::string readLog(const std::filesystem::path& file) {
  // A log far over the size of the program's lines is cut: its start is shown.
  constexpr std::size_t kLogLimit = 1024 * 1024;
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string bytes(kLogLimit, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).trimmed().toStdString();
}

}  // namespace

std::unique_ptr<Elevation> makeElevation(std::string tool) { return std::make_unique<ProcessElevation>(std::move(tool)); }

namespace {

// The program path the polkit action `actionFile` names for its action; empty
// when there is none.
std::string actionProgram(const std::filesystem::path& actionFile) {
  QFile file(QString::fromStdString(actionFile.string()));
  constexpr qint64 kActionLimit = 64 * 1024;
  if (!file.open(QIODevice::ReadOnly) || file.size() > kActionLimit) return {};
  // Asking for one byte over the limit reveals a file that grew after its size was checked.
  const QByteArray text = file.read(kActionLimit + 1);
  if (text.size() > kActionLimit) return {};
  QXmlStreamReader xml(text);
  bool inAction = false;
  std::string program;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    // Leaving the action clears the flag, so another action's annotation cannot supply the path.
    if (token == QXmlStreamReader::EndElement && xml.name() == u"action") inAction = false;
    if (token != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"action") {
      inAction = xml.attributes().value("id") == QLatin1String(BRANNOC_KELVARO_POLKIT_ACTION);
    } else if (inAction && xml.name() == u"annotate" &&
               xml.attributes().value("key") == u"org.freedesktop.policykit.exec.path") {
      program = xml.readElementText().trimmed().toStdString();
    }
  }
  // Malformed XML discards even a path already found.
  return xml.hasError() ? std::string() : program;
}

}  // namespace

std::string mirrorSetupProgram(const std::filesystem::path& actionFile, const std::filesystem::path& ownFolder) {
  const std::filesystem::path named = actionProgram(actionFile);
  std::error_code error;
  if (named.is_absolute() && named.filename() == "kelvaro" && std::filesystem::is_regular_file(named, error) &&
      ::access(named.c_str(), X_OK) == 0)
    return named.string();
  // This path is returned unchecked; runMirrorSetup reports missing if no file is there.
  return (ownFolder / "kelvaro").string();
}

std::string mirrorSetupProgram() {
  const std::filesystem::path actions = BRANNOC_POLKIT_ACTIONS_DIR;
  return mirrorSetupProgram(actions / (std::string(BRANNOC_KELVARO_POLKIT_ACTION) + ".policy"),
                            QCoreApplication::applicationDirPath().toStdString());
}

// The caller keeps `elevation` alive until the task ends, since only a reference is held.
QCoro::Task<MirrorSetupResult> runMirrorSetup(gps::PortPlan plan, std::string program, Elevation& elevation) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(program, error)) co_return MirrorSetupResult{MirrorSetupOutcome::missing, {}};
  const auto absolute = std::filesystem::absolute(program).lexically_normal().string();
  RunFolder folder;
  const auto planFile = folder.path() / "plan.json";
  const auto logFile = folder.path() / "setup.log";
  writePrivateFile(planFile, plan.encode());
  const std::vector<std::string> arguments = {"--apply", "--plan", planFile.string()};
  const int code = co_await elevation.run(absolute, arguments, logFile.string());
  if (code == Elevation::kDismissed || code == Elevation::kNotAuthorised)
    co_return MirrorSetupResult{MirrorSetupOutcome::declined, {}};
  MirrorSetupResult result;
  result.outcome = code == 0 ? MirrorSetupOutcome::done : MirrorSetupOutcome::failed;
  result.log = readLog(logFile);
  co_return result;
}

}  // namespace services
