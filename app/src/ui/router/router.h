#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QObject>
#include <QString>

class QWidget;

namespace ui {

// Builds the page of one route, new for each navigation.
using PageBuilder = std::function<QWidget*(QWidget* parent)>;

// The application's locations: one shell around the pages the features
// registered, and an error page for a location that matches no route.
// Navigation replaces the current location ("go"): there is no back
// history.
//
// Pages come from one builder per route, set with setPageBuilder (start-up
// sets those the program registered). A route whose builder is empty shows a
// placeholder page naming the route, so the shell runs before every page
// exists.
class Router : public QObject {
  Q_OBJECT

 public:
  explicit Router(QString initialLocation = QStringLiteral("/connection"), QObject* parent = nullptr);

  // The routes given a builder, in the order first given.
  const std::vector<QString>& routes() const { return _routes; }
  bool isRoute(const QString& path) const;

  // The first location for the platform's default route name: its path,
  // "/" for an empty one, and "/connection" in place of "/".
  static QString initialLocationFor(const QString& defaultRouteName);

  // The path of the current location (without query or fragment).
  const QString& path() const { return _path; }
  // The current location as given to go.
  const QString& location() const { return _location; }

  // Replaces the current location. Emits locationChanged, also when the
  // location stays the same (the page is built anew, as after any go).
  void go(const QString& location);

  // Makes `route` a route (if it was none) built by `builder`.
  void setPageBuilder(const QString& route, PageBuilder builder);
  // The builder of a route: its own, else the placeholder page.
  PageBuilder pageBuilder(const QString& route) const;

 signals:
  void locationChanged(const QString& path);

 private:
  QString _location;
  QString _path;
  std::vector<QString> _routes;
  std::map<QString, PageBuilder> _builders;
};

// The page shown until a route has a page of its own: "[ <path> ] is under
// construction or does not exist", in the current language, in the middle.
QWidget* placeholderPage(const QString& route, QWidget* parent);

}  // namespace ui
