#pragma once

// The signals that ask the program to stop, brought to the event loop: SIGTERM
// (the cab computer shutting down, a service manager stopping the program),
// SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal gone). The handler
// only writes the signal's number to a socket pair; its other end is read by
// a QSocketNotifier on the thread that made this object, which emits
// `received`. What to do about it is the owner's choice: the program runs the
// same shut-down as when its main window closes.
//
// One object at a time in a process (the composition root's). While it
// lives, these signals no longer end the process by themselves; when it goes,
// the handlers that were there before are put back.

#include <string>

#include <QObject>

#include "foundation/error.h"

class QSocketNotifier;

namespace foundation {

// The stop signals could not be taken over (no socket pair, or another
// StopSignals is in place).
class StopSignalsError : public CodedError {
 public:
  static constexpr const char* kCode = "stopSignals.unavailable";
  explicit StopSignalsError(const std::string& message) : CodedError(kCode, message) {}
};

class StopSignals : public QObject {
  Q_OBJECT

 public:
  // Throws StopSignalsError when the socket pair cannot be made or another
  // StopSignals lives.
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // "SIGTERM", "SIGINT", "SIGHUP" (or "signal N").
  static std::string name(int signal);

 signals:
  // Once for every signal that arrived (one emission each, in order).
  void received(int signal);

 private:
  void readSignals();

  int _readEnd = -1;
  int _writeEnd = -1;
  QSocketNotifier* _notifier = nullptr;
};

}  // namespace foundation
