#pragma once

#include <filesystem>
#include <map>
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
//
// Most notices show for a while; a lasting one (a state the operator must
// act on, such as a machine that is not paired) stays until the operator
// closes it or the code that told it withdraws it, because the state ended.
class FailureNotices : public QObject {
  Q_OBJECT

 public:
  enum class Life { shown, lasting };
  // A notice's text: its text id and the arguments of its %1, %2, …
  struct Wording {
    std::string textId;
    std::vector<std::string> args;
  };

  using QObject::QObject;

  // Tells the failure whose text has the id `textId`; an id told before is
  // ignored.
  void tell(const std::string& textId, Life life = Life::shown);
  // Tells a notice under `noticeId` whose text is `wording` (a text with
  // arguments, such as the record it names); an id told before is ignored.
  void tell(const std::string& noticeId, Wording wording, Life life);
  // The text of a notice: the one it was told with, else its id itself.
  Wording wordingOf(const std::string& noticeId) const;
  // Takes the notice off the screen (or out of the queue): what it told has
  // ended. An id never told, or withdrawn before, is ignored.
  void withdraw(const std::string& textId);
  // The ids told so far, in order.
  const std::vector<std::string>& all() const { return _told; }
  bool isLasting(const std::string& textId) const;
  bool isWithdrawn(const std::string& textId) const;

 signals:
  void told(const std::string& textId);
  void withdrawn(const std::string& textId);

 private:
  std::vector<std::string> _told;
  std::vector<std::string> _lasting;
  std::vector<std::string> _withdrawn;
  std::map<std::string, Wording> _wordings;
};

// True when files can be made in `folder` by this program: the folder, or
// the nearest part of its path that exists, is a folder it may write to. A
// regular file in the path makes it false for every user, root included.
bool folderCanBeWritten(const std::filesystem::path& folder);

// The program's notices, made on first use.
FailureNotices& failureNotices(program::Program& program);

}  // namespace services
