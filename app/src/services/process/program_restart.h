#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

namespace program {
class Program;
}

namespace services {

// The program's start again after its database was replaced. Until then
// the program runs without a database: the shell holds a screen that says
// so, with a button that restarts. A restart ends the event loop as closing
// the window does, so the same shut-down runs (the backend's work ends, the
// track is stored, the database is closed); the executable then starts
// itself again with its own arguments.
class ProgramRestart : public QObject {
  Q_OBJECT

 public:
  // Why a restart is needed: the database in use was replaced, or closed
  // for an import that added a file beside it.
  struct Needed {
    // Unsent records carried into the replacement.
    std::int64_t carried = 0;
    // The replacement leaves the machine unpaired: what was carried is sent
    // once it is paired again, not right after the restart.
    bool unpaired = false;
    // Unsent records the replacement held itself, which this machine sends
    // (as it sends what was carried).
    std::int64_t own = 0;
    // The replacement comes from another machine: its own unsent records
    // were made there.
    bool madeElsewhere = false;
    // Nothing was replaced: the file of this name was added to the database
    // folder, and the database in use was closed for the import.
    std::string added{};
    // Unsent records the replacement held whose sent version of the
    // replaced database stays in their place (sent from here since).
    std::int64_t sentSince = 0;
    // Unsent records of the replaced database the program could not read:
    // not carried over, never sent.
    std::int64_t unreadable = 0;
    // Records both databases held unsent with other content: the replaced
    // database's version stayed, the replacement's change did not go over;
    // and what the first few are known by.
    std::int64_t notGoingOver = 0;
    std::vector<std::string> notGoingOverNames{};
    // Unsent records of the replacement (an older copy of the replaced
    // database) that the replaced one no longer held: they may have been
    // sent from this machine since, and are sent again.
    std::int64_t maybeSentSince = 0;
    friend bool operator==(const Needed&, const Needed&) = default;
  };

  // `quit` ends the event loop (the application's exit with 0 unless given).
  explicit ProgramRestart(std::function<void()> quit = {}, QObject* parent = nullptr);

  const std::optional<Needed>& current() const { return _needed; }
  // A restart is needed from now on; told once, the first reason stays.
  void require(Needed why);

  // Ends the event loop for a start again; the runner starts the program
  // again after its shut-down (requested()).
  void restartNow();
  bool requested() const { return _requested; }

 signals:
  void changed(const std::optional<services::ProgramRestart::Needed>& needed);

 private:
  std::function<void()> _quit;
  std::optional<Needed> _needed;
  bool _requested = false;
};

// The program's restart, made on first use.
ProgramRestart& programRestart(program::Program& program);

}  // namespace services
