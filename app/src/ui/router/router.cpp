/*
 * Holds the current location and a table of page builders by route. go() only records the location
 * and signals the path; building the page is left to whoever asks pageBuilder().
 */
#include "ui/router/router.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "i18n/texts.h"

namespace ui {

Router::Router(QString initialLocation, QObject* parent) : QObject(parent) {
  _location = initialLocation;
  _path = QUrl(initialLocation).path();
}

bool Router::isRoute(const QString& path) const { return _builders.contains(path); }

QString Router::initialLocationFor(const QString& defaultRouteName) {
  QString path = QUrl(defaultRouteName).path();
  if (path.isEmpty()) path = QStringLiteral("/");
  // Both "/" and "/?x=1" have the path "/" and lead to the connection page; other names come back
  // whole, query included.
  return path == QStringLiteral("/") ? QStringLiteral("/connection") : defaultRouteName;
}

void Router::go(const QString& location) {
  _location = location;
  _path = QUrl(location).path();
  // Emitted after both fields are set, and also when the location is unchanged.
  emit locationChanged(_path);
}

void Router::setPageBuilder(const QString& route, PageBuilder builder) {
  // Registering a route again replaces its builder but keeps its place in the list.
  if (!_builders.contains(route)) _routes.push_back(route);
  _builders[route] = std::move(builder);
}

PageBuilder Router::pageBuilder(const QString& route) const {
  auto it = _builders.find(route);
  // A route registered with an empty builder gets the placeholder too.
  if (it != _builders.end() && it->second) return it->second;
  return [route](QWidget* parent) { return placeholderPage(route, parent); };
}

QWidget* placeholderPage(const QString& route, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("placeholderPage"));
  auto* layout = new QVBoxLayout(page);
  auto* label = new QLabel(i18n::t("common.notFound", {route}), page);
  label->setObjectName(QStringLiteral("placeholderText"));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  return page;
}

}  // namespace ui
