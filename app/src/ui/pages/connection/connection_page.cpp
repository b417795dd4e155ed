/*
 * Shows the port drop-down beside a spinner and a status line, and ties both to the store.
 * PortSelector and ConnectionPage each connect a view model of their own, derived from the state,
 * and pass it to their render(). A port picked by the user goes the other way, as an action
 * dispatched to the store.
 */
#include "ui/pages/connection/connection_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>

#include "i18n/texts.h"
#include "ui/pages/common/page_widgets.h"

namespace ui {

// ---------------------------------------------------------------- PortSelector

PortSelector::PortSelector(app_state::Store& store, QWidget* parent)
    : QWidget(parent), _store(store), _stack(new QStackedWidget(this)), _combo(new QComboBox) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_stack);
  _stack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  auto* listing = new QWidget;
  auto* listingLayout = new QHBoxLayout(listing);
  listingLayout->setContentsMargins(0, 0, 0, 0);
  listingLayout->addWidget(new BusySpinner(20));
  listingLayout->addSpacing(10);
  _listing = new QLabel;
  listingLayout->addWidget(_listing);
  // Added first, so it has index 0 and the drop-down index 1; render() picks the page by these
  // numbers.
  _stack->addWidget(listing);

  _combo->setMinimumWidth(160);
  _combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  _stack->addWidget(_combo);
  // activated reports choices made by the user, not index changes made in code, so filling the
  // list in render() dispatches nothing.
  connect(_combo, &QComboBox::activated, this, [this](int index) {
    const QString port = _combo->itemData(index).toString();
    if (port.isEmpty()) return;
    _store.dispatch(app_state::ConnectionUserSelectedPortAction{port.toStdString()});
  });
  i18n::relabelOnLanguageChange(this, [this] { _listing->setText(i18n::t("connection.listingPorts")); });

  connectViewModel<PortSelectorViewModel>(store, this, &PortSelectorViewModel::from,
                                          [this](const PortSelectorViewModel& model) { render(model); });
}

void PortSelector::render(const PortSelectorViewModel& model) {
  ++_rebuilds;
  // Clearing and refilling moves the current index several times; the blocker keeps those steps
  // from the combo's listeners until render() returns.
  const QSignalBlocker blocker(_combo);
  _combo->clear();
  for (const auto& port : model.ports) {
    const QString name = QString::fromStdString(port);
    // The name is stored as item data too, which findData() below and the activated handler read.
    _combo->addItem(name, name);
  }
  // Adding to an empty combo box selects its first entry, so the index is set explicitly. With
  // ports A and B listed and C selected, findData() gives -1 and no entry appears chosen.
  _combo->setCurrentIndex(model.selectedPort ? _combo->findData(QString::fromStdString(*model.selectedPort)) : -1);
  _stack->setCurrentIndex(model.ports.empty() ? 0 : 1);
}

// ---------------------------------------------------------------- ConnectionPage

ConnectionPage::ConnectionPage(app_state::Store& store, QWidget* parent)
    : QWidget(parent), _selector(new PortSelector(store)), _spinner(new BusySpinner(20)), _status(new ElidedLabel) {
  auto* row = new QWidget;
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->addWidget(_selector);
  rowLayout->addSpacing(20);
  // The spinner keeps its place so the text does not jump.
  QSizePolicy spinnerPolicy = _spinner->sizePolicy();
  spinnerPolicy.setRetainSizeWhenHidden(true);
  _spinner->setSizePolicy(spinnerPolicy);
  auto* statusArea = new QWidget;
  // The fixed width keeps the row from shifting as messages change length. The label gets what is
  // left, 250 - 20 - 20 = 210 pixels, and cuts longer text.
  statusArea->setFixedWidth(250);
  auto* statusLayout = new QHBoxLayout(statusArea);
  statusLayout->setContentsMargins(0, 0, 0, 0);
  statusLayout->setSpacing(0);
  statusLayout->addWidget(_spinner);
  statusLayout->addSpacing(20);
  statusLayout->addWidget(_status, 1);
  rowLayout->addWidget(statusArea);

  // One centred line that scrolls sideways when the window is too narrow.
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets `centre` grow to the viewport's width, which the stretches on both sides need to centre
  // the row.
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* centre = new QWidget;
  auto* centreLayout = new QHBoxLayout(centre);
  centreLayout->addStretch();
  centreLayout->addWidget(row, 0, Qt::AlignVCenter);
  centreLayout->addStretch();
  scroll->setWidget(centre);

  auto* layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(scroll);
  layout->addStretch();

  // The message is translated inside render(), so a language change has to render again even when
  // the model is the same.
  connectViewModel<ConnectionStatusViewModel>(store, this, &ConnectionStatusViewModel::from,
                                              [this](const ConnectionStatusViewModel& model) { render(model); })
      ->rerenderOnLanguageChange();
}

QString ConnectionPage::statusText() const { return _status->fullText(); }
// isHidden() reflects the spinner's own flag; isVisible() would also be false while the page
// itself is not shown.
bool ConnectionPage::statusBusy() const { return !_spinner->isHidden(); }

void ConnectionPage::render(const ConnectionStatusViewModel& model) {
  _spinner->setVisible(model.busy);
  _status->setFullText(connectionStatusMessage(model));
}

}  // namespace ui
