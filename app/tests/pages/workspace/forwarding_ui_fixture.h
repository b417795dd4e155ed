#pragma once

// The forwarding controls of the map card under test: the real forwarding
// service over the backend client (database file, fake backend on
// 127.0.0.1), harvest object 1 with "Timmer" at the origin and "Massa" 40 m
// north (see service_fixture.h), and a window holding a map widget (a plain
// solid background instead of tiles) above the message bars.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "../../services/forwarding/service_fixture.h"
#include "forestry_map/map_widget.h"
#include "i18n/locale_settings.h"
#include "services/forwarding/forwarding_backend.h"
#include "services/harvest_object/object_map_data.h"
#include "ui/workspace/forwarding/map_forwarding.h"
#include "ui/workspace/forwarding/landing_layers.h"
#include "ui/workspace/forwarding/load_review_layer.h"
#include "ui/workspace/forwarding/forwarding_dialogs.h"
#include "ui/workspace/forwarding/load_panel.h"
#include "ui/shell/widgets/message_bars.h"

namespace forwarding_ui_test {

using namespace std::chrono_literals;
using forwarding_test::kMassa;
using forwarding_test::kOrigin;
using forwarding_test::kTimmer;
using forwarding_test::offset;
using ui::workspace::forwarding::MapForwarding;

// The map's background: a solid colour the probes tell apart from drawings.
inline const QColor kGround(0x20, 0x60, 0x20);

class ForwardingUiTest : public forwarding_test::ServiceTest {
 protected:
  ForwardingUiTest() {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    window = std::make_unique<QWidget>();
    window->resize(1045, 640);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    map = new forestry_map::MapWidget(clock, clock, forestry_map::Camera(kOrigin, 17));
    map->setBackground(kGround);
    column->addWidget(map, 1);
    bars = new ui::shell::MessageBars(clock, window.get());
    column->addWidget(bars);
  }

  ~ForwardingUiTest() override {
    // The flows' uploads end before the backend client goes.
    if (card) waitFor([&] { return card->flowsUnderWay() == 0; }, 30000);
    card.reset();
    window.reset();
    QCoreApplication::processEvents();
  }

  static std::vector<services::Assortment> assortments() {
    return {{kTimmer, "Timmer", {}, 4}, {kMassa, "Massa", {}, 4}};
  }

  void showWindow() {
    window->show();
    QCoreApplication::processEvents();
  }

  // The card's forwarding rows over harvest object 1.
  void makeCard(std::optional<std::int64_t> organization = 9) {
    card = std::make_unique<MapForwarding>(MapForwarding::Parts{*service, mapData, position, &logs.logger()}, *map, 1,
                                           std::nullopt);
    card->setOrganizationId(organization);
    card->setAssortments(assortments());
    showWindow();
  }

  // The dialog of type D that shows, waited for (null when none came).
  template <typename D>
  D* shownDialog() {
    D* found = nullptr;
    waitFor([&] {
      for (auto* d : window->findChildren<D*>()) {
        if (d->isVisible()) found = d;
      }
      return found != nullptr;
    }, 3000);
    return found;
  }
  template <typename D>
  bool anyDialogShown() {
    for (auto* d : window->findChildren<D*>()) {
      if (d->isVisible()) return true;
    }
    return false;
  }

  static void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
  }

  void mouse(QEvent::Type type, const QPointF& at) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, map->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(map, &event);
  }
  // A single tap (apart from the last one in time, so never a double tap).
  void tapMap(const QPointF& at) {
    clock.advance(1s);
    mouse(QEvent::MouseButtonPress, at);
    mouse(QEvent::MouseButtonRelease, at);
    QCoreApplication::processEvents();
  }
  void tapMap(const shared_kernel::LatLng& at) { tapMap(map->camera().project(at)); }

  void setPosition(const shared_kernel::LatLng& at) {
    shared_kernel::Position p;
    p.latitude = at.latitude;
    p.longitude = at.longitude;
    p.timeStampInUtc = clock.nowUtc();
    position.set(p);
  }

  // The text of the message bar showing (empty when none) and its kind.
  QString shownMessage() const { return bars->current() ? bars->current()->text : QString(); }
  bool shownError() const { return bars->current() && bars->current()->kind == ui::shell::MessageKind::error; }

  QImage grabMap() const { return map->grab().toImage(); }

  services::ObjectMapData mapData{*client};
  std::unique_ptr<QWidget> window;
  forestry_map::MapWidget* map;
  ui::shell::MessageBars* bars;
  std::unique_ptr<MapForwarding> card;
};

}  // namespace forwarding_ui_test
