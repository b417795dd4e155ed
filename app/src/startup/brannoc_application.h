#pragma once

#include <QApplication>

namespace startup {

// The program's QApplication: an exception that escapes an event handler is
// handed to the toolkit error hook (logged, reported, written to the
// console) instead of ending the process.
class BrannocApplication : public QApplication {
  Q_OBJECT

 public:
  BrannocApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace startup
