#include "ui/workspace/unique_logs/distribution_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

#include "forestry_map/primitives/rounded_rect_picture.h"
#include "shared_theme/app_theme.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/workspace/workspace_icons.h"

namespace ui::workspace {
namespace {

// The card is dark over any map, so its texts are white in every theme.
constexpr int kCardAlpha = 190;
constexpr int kRadius = 8;
constexpr int kSpinner = 20;

}  // namespace

DistributionCard::DistributionCard(QWidget* content, bool expanded, QWidget* parent)
    : QFrame(parent), _header(new QToolButton(this)), _spinner(new BusySpinner(kSpinner, this)), _content(content) {
  setFixedWidth(kWidth);
  setAttribute(Qt::WA_TranslucentBackground);
  QPalette light = palette();
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) light.setColor(role, Qt::white);
  setPalette(light);

  _header->setCheckable(true);
  _header->setAutoRaise(true);
  _header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  _header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _header->setFocusPolicy(Qt::NoFocus);
  _header->setMinimumHeight(shared_theme::kMinimumTarget);
  _header->setFont(shared_theme::AppTheme::current().textStyle(shared_theme::TextStyle::labelLarge));
  // A plain title row: no button frame, white text.
  _header->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: white;"
                                        " padding: 4px 2px; text-align: left; }"));
  // The open and closed marks are icons drawn once: the toolkit's own arrow
  // under a style sheet would leave a new entry in its pixmap cache at each
  // repaint (one at every GPS fix, as the map under the card repaints).
  const QIcon closedMark = workspace::icons::chevron(Qt::white);
  const QPixmap closed = closedMark.pixmap(48, 48);
  const QIcon openMark(closed.transformed(QTransform().rotate(90)));
  connect(_header, &QToolButton::toggled, this, [this, closedMark, openMark](bool on) {
    _header->setIcon(on ? openMark : closedMark);
    _content->setVisible(on);
  });
  _spinner->setVisible(false);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(_header, 1);
  row->addWidget(_spinner, 0, Qt::AlignVCenter);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 4, 10, 8);
  column->setSpacing(4);
  column->addLayout(row);
  column->addWidget(_content);

  _header->setChecked(expanded);
  _header->setIcon(expanded ? openMark : closedMark);
  _content->setVisible(expanded);
}

void DistributionCard::setTitle(const QString& title) { _header->setText(title); }
QString DistributionCard::title() const { return _header->text(); }

bool DistributionCard::isExpanded() const { return _header->isChecked(); }
void DistributionCard::setExpanded(bool expanded) { _header->setChecked(expanded); }

void DistributionCard::setBusy(bool busy) {
  _busy = busy;
  _spinner->setVisible(busy);
}
bool DistributionCard::isBusy() const { return _busy; }

void DistributionCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = shared_theme::AppTheme::current().colors().scrim;
  fill.setAlpha(kCardAlpha);
  forestry_map::fillRoundedRect(painter, QRectF(rect()), kRadius, fill);
}

}  // namespace ui::workspace
