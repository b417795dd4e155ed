#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace ui {
class Router;
}  // namespace ui

namespace ui::shell {

// The page of a location that matches no route, shown without the shell: a
// back button that goes to "/dashboard" and the path with a note that it is
// under construction or does not exist.
class ErrorPage : public QWidget {
  Q_OBJECT

 public:
  ErrorPage(const QString& path, Router& router, QWidget* parent = nullptr);

  QString text() const;
  QToolButton* backButton() const { return _back; }

 private:
  QToolButton* _back;
  QLabel* _text;
};

}  // namespace ui::shell
