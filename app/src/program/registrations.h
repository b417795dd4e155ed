#pragma once

// What a feature adds to the user interface through the program: pages with
// their drawer entries, tabs of the settings page and strips of the shell.
// The router, the drawer, the settings page and the shell read these; none
// of them lists the features.

#include <functional>
#include <stdexcept>
#include <vector>

#include <QColor>
#include <QIcon>
#include <QString>

class QWidget;

namespace program {

// A second registration under a name or route already taken.
class DuplicateRegistration : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Builds a widget under `parent` (a page, a banner, a strip of the shell).
using WidgetFactory = std::function<QWidget*(QWidget* parent)>;

// Draws an icon in the colour asked for.
using IconFactory = std::function<QIcon(const QColor& color)>;

// A page's entry in the drawer.
struct DrawerEntry {
  // The id of its text ("nav.dashboard"), shown in the current language.
  QString textId = {};
  IconFactory icon = {};
  // The route whose entry it follows; empty: after the entries before it.
  QString after = {};
  // A line between it and the entry above it.
  bool dividerAbove = false;
};

// A drawer entry with the route it opens.
struct DrawerItem {
  QString route;
  DrawerEntry entry = {};
};

// A tab of the settings page, made by a feature.
struct SettingsTab {
  QString name;
  // The id of its label's text ("settings.gps").
  QString titleId = {};
  WidgetFactory factory = {};
  // The tab it follows; empty: the settings page's default place.
  QString after = {};
};

// A strip of the shell, made by a feature and placed after the strip named
// `after` (one of the shell's own or another feature's).
struct ShellStrip {
  QString name;
  WidgetFactory factory = {};
  QString after = {};
};

// A name and the name it is placed after.
struct Placement {
  QString name;
  QString after = {};
};

// The order of `own` (names a holder keeps in its own order) and `placed`
// together: each placed name follows the one it names (several after the
// same one in their given order, each followed by those placed after it).
// A placed name whose `after` is empty or names nothing here goes after
// `fallback`, or at the end when `fallback` is empty or names nothing.
// Throws DuplicateRegistration when a name comes twice.
std::vector<QString> placeInOrder(const std::vector<QString>& own, const std::vector<Placement>& placed,
                                  const QString& fallback = {});

}  // namespace program
