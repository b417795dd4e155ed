/*
 * Lays out the dashboard as two columns of equal fixed width with a divider between them. The
 * panel and the grids get the store and keep themselves up to date, so the page itself handles
 * just the two editor buttons and the translated headings.
 */
#include "ui/pages/dashboard/dashboard_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/pages/dashboard/collection_grids.h"
#include "ui/pages/dashboard/manual_marking_panel.h"
#include "ui/common/icon_button_name.h"

namespace ui {

namespace {

constexpr int kColumnWidth = 310;

}  // namespace

DashboardPage::DashboardPage(app_state::Store& store, Navigate navigate, QWidget* parent) : QWidget(parent) {
  // Dispatched before the panel and the grids are made, so they are built after the mode change.
  store.dispatch(app_state::SetMarkingModeAction{false});
  // A click on the page outside the fields ends an edit (and commits it).
  setFocusPolicy(Qt::ClickFocus);

  _panel = new ManualMarkingPanel(store, 40);
  _panel->setFixedWidth(kColumnWidth);

  auto* right = new QWidget;
  right->setFixedWidth(kColumnWidth);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addSpacing(10);
  auto* contractHeading = new QLabel;
  rightLayout->addWidget(contractHeading);
  _contractors = new ContractorGrid(store);
  rightLayout->addWidget(makeCard(_contractors));
  _toContracts = makeAddButton(palette());
  rightLayout->addWidget(_toContracts, 0, Qt::AlignHCenter);
  rightLayout->addSpacing(10);
  auto* idHeading = new QLabel;
  rightLayout->addWidget(idHeading);
  _ids = new IdGrid(store);
  rightLayout->addWidget(makeCard(_ids));
  _toIds = makeAddButton(palette());
  rightLayout->addWidget(_toIds, 0, Qt::AlignHCenter);
  rightLayout->addStretch();

  // The callback is copied into the handler. An empty one leaves the button without effect instead
  // of throwing when called.
  connect(_toContracts, &QToolButton::clicked, this, [navigate] {
    if (navigate) navigate(QStringLiteral("/contractcollection"));
  });
  connect(_toIds, &QToolButton::clicked, this, [navigate] {
    if (navigate) navigate(QStringLiteral("/idcollection"));
  });

  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Sunken);

  auto* layout = new QHBoxLayout(this);
  // This stretch and the one at the end share the spare width, which keeps the two columns in the
  // middle of a wide page.
  layout->addStretch();
  layout->addWidget(_panel);
  layout->addWidget(divider);
  layout->addWidget(right);
  layout->addStretch();

  // The headings have no member of their own: their pointers are copied into this callback. The
  // layouts make them descendants of the page, so they live as long as it does.
  i18n::relabelOnLanguageChange(this, [=, this] {
    contractHeading->setText(i18n::t("dashboard.contractorCollection"));
    nameIconButton(*_toContracts, i18n::t("dashboard.contractorCollection"));
    idHeading->setText(i18n::t("dashboard.idCollection"));
    nameIconButton(*_toIds, i18n::t("dashboard.idCollection"));
  });
}

}  // namespace ui
