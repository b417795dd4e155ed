#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <QObject>

namespace program {
class Program;
}

namespace services {

// Failures the operator is told of on screen, in the shell's message bar,
// each once per run: a damaged local database, a home folder that cannot
// be written, print keys another program holds. A failure found before the
// window has its bars waits here until the shell shows it.
class FailureNotices : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Tells the failure whose text has the id `textId`; an id told before is
  // ignored.
  void tell(const std::string& textId);
  // The ids told so far, in order.
  const std::vector<std::string>& all() const { return _told; }

 signals:
  void told(const std::string& textId);

 private:
  std::vector<std::string> _told;
};

// True when files can be made in `folder` by this program: the folder, or
// the nearest part of its path that exists, is a folder it may write to. A
// regular file in the path makes it false for every user, root included.
bool folderCanBeWritten(const std::filesystem::path& folder);

// The program's notices, made on first use.
FailureNotices& failureNotices(program::Program& program);

}  // namespace services
