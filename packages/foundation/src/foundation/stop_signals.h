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

class QSocketNotifier;

namespace foundation {

class StopSignals : public QObject {
  Q_OBJECT

 public:
  // Throws std::runtime_error when the socket pair cannot be made or another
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
