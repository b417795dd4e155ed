#pragma once

#include <string>

#include <QMainWindow>

class QLabel;
class QStackedWidget;

namespace startup {

// The program's main window ("Quorvane"). Until the router puts its pages
// up it shows a plain first page; when start-up fails it shows what failed.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

  // Puts `page` up as the window's content (the window takes it).
  void setPage(QWidget* page);
  QWidget* page() const;
  // The plain first page shown until the router's pages exist.
  void showPlaceholderPage();
  // A plain error page naming the step that failed and its error.
  void showStartupFailure(const std::string& step, const std::string& error);

 private:
  QStackedWidget* _stack;
};

}  // namespace startup
