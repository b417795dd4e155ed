/*
 * Builds the side menu as one fixed-width column and keeps its texts, selection and height in step
 * with the program. The constructor turns each drawer entry into a button that sends its route to
 * the router; the menu does not mark a pressed entry itself, but waits for setPath to report the
 * path. setPath and the constructor both end in restyle, which recomputes every button's look from
 * the stored path. The version labels follow the store through a view model connector, and each
 * resize decides anew which of the logo, title and version labels fit.
 */
#include "ui/shell/widgets/side_menu.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "ui/router/router.h"
#include "ui/shell/shell_style.h"
#include "ui/view_model_connector.h"

namespace ui::shell {

// The firmware record and its version are tested one after the other, as either can be absent:
// version 12 gives "12", and a missing record or version gives "-".
FooterViewModel FooterViewModel::from(const app_state::AppState& state) {
  const auto& firmware = state.connectionState->moduleFirmware;
  return {state.systemState->buildNumber,
          firmware && firmware->version ? std::to_string(*firmware->version) : std::string("-")};
}

SideMenu::SideMenu(app_state::Store& store, Router& router, const std::vector<program::DrawerItem>& entries,
                   QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("sideMenu"));
  setFixedWidth(220);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 12, 8, 12);
  column->setSpacing(4);

  auto* logo = _logo = new QLabel(this);
  logo->setObjectName(QStringLiteral("logo"));
  QSvgRenderer renderer(QStringLiteral(":/assets/svg/logo3.svg"));
  if (renderer.isValid()) {
    const QSize logoSize = renderer.defaultSize();
    // Scales the logo to 80 high in its own proportions, at most 200 wide so it fits the 204 left
    // inside the margins: 160 x 100 gives a width of 128, 300 x 100 would give 240 and is held at
    // 200. A zero height falls back to 80 and avoids the division.
    const int logoWidth = logoSize.height() > 0 ? std::min(logoSize.width() * 80 / logoSize.height(), 200) : 80;
    const qreal ratio = devicePixelRatioF();
    // The picture is drawn in device pixels and told its ratio only afterwards. At a ratio of 2 a
    // logo 128 wide is drawn 256 x 160 and still takes 128 x 80 in the layout, so it stays sharp.
    QPixmap picture(QSize(logoWidth, 80) * ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    painter.end();
    picture.setDevicePixelRatio(ratio);
    logo->setPixmap(picture);
  }
  logo->setFixedHeight(80);
  column->addWidget(logo, 0, Qt::AlignHCenter);
  auto* title = _title = new QLabel(this);
  title->setObjectName(QStringLiteral("title"));
  QFont titleFont = title->font();
  titleFont.setPixelSize(24);
  title->setFont(titleFont);
  column->addWidget(title, 0, Qt::AlignHCenter);
  column->addSpacing(12);

  for (const auto& item : entries) {
    if (item.entry.dividerAbove) {
      auto* divider = new QFrame(this);
      divider->setFrameShape(QFrame::HLine);
      divider->setFrameShadow(QFrame::Plain);
      divider->setContentsMargins(16, 0, 16, 0);
      column->addWidget(divider);
    }
    auto* button = new QToolButton(this);
    const QString route = item.route;
    button->setObjectName(QStringLiteral("entry") + route);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFixedHeight(48);
    button->setIconSize(QSize(24, 24));
    if (item.entry.icon) button->setIcon(item.entry.icon(ShellColors::current().onSurface));
    // The route is captured by value, as the loop variable is gone by the time of a press; the
    // router is held by reference and must outlive the menu.
    connect(button, &QToolButton::clicked, this, [&router, route] { router.go(route); });
    _entries.push_back({route, button});
    column->addWidget(button);
    i18n::relabelOnLanguageChange(button, [button, textId = item.entry.textId] { button->setText(i18n::t(textId)); });
  }
  column->addStretch();

  _appVersion = new QLabel(this);
  _printerVersion = new QLabel(this);
  for (auto* label : {_appVersion, _printerVersion}) {
    QFont small = label->font();
    small.setPixelSize(12);
    label->setFont(small);
    column->addWidget(label);
  }
  // The connector renders once while it is being made, so both version labels must exist before
  // this call.
  connectViewModel<FooterViewModel>(store, this, &FooterViewModel::from, [this](const FooterViewModel& footer) {
    _appVersion->setText(i18n::t("nav.appVersion", {QString::fromStdString(footer.buildNumber)}));
    // Needed because the connector skips a view model equal to the last one, and a language switch
    // changes the texts but not the numbers.
    _printerVersion->setText(i18n::t("nav.printerVersion", {QString::fromStdString(footer.firmware)}));
  })->rerenderOnLanguageChange();
  i18n::relabelOnLanguageChange(this, [title] { title->setText(i18n::t("nav.appName")); });
  restyle();
}

void SideMenu::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitBrand();
}

// Works out the height the full column would need, whatever is hidden now, so the outcome does not
// depend on what the last resize left visible. With a full height of 600 and a title taking 36,
// the logo (80 + 4) shows from 600, the title from 516 and the foot from 480.
void SideMenu::fitBrand() {
  const int spacing = layout()->spacing();
  const int logoHeight = _logo->height() + spacing;
  const int titleHeight = _title->sizeHint().height() + spacing;
  const int footHeight =
      _appVersion->sizeHint().height() + _printerVersion->sizeHint().height() + 2 * spacing;
  // The column's least height with all of them shown.
  int whole = layout()->minimumSize().height();
  // The layout leaves hidden widgets out of its minimum, so their share is added back. The two
  // foot labels are shown and hidden together, so testing one is enough.
  if (_logo->isHidden()) whole += logoHeight;
  if (_title->isHidden()) whole += titleHeight;
  if (_appVersion->isHidden()) whole += footHeight;
  _logo->setVisible(height() >= whole);
  _title->setVisible(height() >= whole - logoHeight);
  const bool foot = height() >= whole - logoHeight - titleHeight;
  _appVersion->setVisible(foot);
  _printerVersion->setVisible(foot);
}

void SideMenu::setPath(const QString& path) {
  _path = path;
  restyle();
}

std::vector<QString> SideMenu::selectedRoutes() const {
  std::vector<QString> selected;
  for (const auto& entry : _entries) {
    // A substring test, so a page below an entry keeps it marked: the path "/logs/7" contains the
    // route "/logs". Several entries can match at once. restyle uses the same test, and the two
    // must stay alike.
    if (_path.contains(entry.route)) selected.push_back(entry.route);
  }
  return selected;
}

// The match is exact here, unlike the selection test; an unknown route gives null.
QToolButton* SideMenu::entry(const QString& route) const {
  for (const auto& entry : _entries) {
    if (entry.route == route) return entry.button;
  }
  return nullptr;
}

QString SideMenu::appVersionText() const { return _appVersion->text(); }
QString SideMenu::printerVersionText() const { return _printerVersion->text(); }

void SideMenu::restyle() {
  const auto colors = ShellColors::current();
  for (const auto& entry : _entries) {
    const bool selected = _path.contains(entry.route);
    entry.button->setProperty("selected", selected);
    entry.button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 24px; padding-left: 16px; text-align: left;"
                       " background: %1; }")
            .arg(selected ? colors.selectedTile.name() : QStringLiteral("transparent")));
  }
}

}  // namespace ui::shell
