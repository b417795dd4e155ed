#pragma once

#include <vector>

#include <QString>
#include <QWidget>

#include "program/registrations.h"
#include "state/store.h"

class QLabel;
class QToolButton;

namespace ui {
class Router;
}

namespace ui::shell {

// The foot of the side menu: the application's build number and the
// module's firmware version ("-" when none was read).
struct FooterViewModel {
  std::string buildNumber;
  std::string firmware;
  bool operator==(const FooterViewModel&) const = default;
  static FooterViewModel from(const app_state::AppState& state);
};

// The side menu: the logo and title, the entries the features registered in
// their order (marked when the current path contains its route; a press goes
// there), and the version foot. 220 wide.
class SideMenu : public QWidget {
  Q_OBJECT

 public:
  SideMenu(app_state::Store& store, Router& router, const std::vector<program::DrawerItem>& entries,
           QWidget* parent = nullptr);

  void setPath(const QString& path);
  // The routes of the entries shown as selected.
  std::vector<QString> selectedRoutes() const;
  QToolButton* entry(const QString& route) const;
  QString appVersionText() const;
  QString printerVersionText() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Entry {
    QString route;
    QToolButton* button;
  };
  void restyle();
  // Where the menu is shorter than its whole column (a banner over the pages
  // on a short screen), the logo, then the title, then the foot give way, so
  // that the entries keep their height and lie apart.
  void fitBrand();

  std::vector<Entry> _entries;
  QString _path;
  QLabel* _logo = nullptr;
  QLabel* _title = nullptr;
  QLabel* _appVersion;
  QLabel* _printerVersion;
};

}  // namespace ui::shell
