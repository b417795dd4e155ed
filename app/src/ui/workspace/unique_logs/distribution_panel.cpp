/*
 * Stacks the settings above the charts and decides in render whether the charts show. A new
 * selection and the bloc's changed signal both lead there, where the selected position is looked
 * up in the current results and the match, if there is one, is handed to the charts.
 */
#include "ui/workspace/unique_logs/distribution_panel.h"

#include <QVBoxLayout>

#include "ui/workspace/unique_logs/distribution_charts.h"
#include "ui/workspace/unique_logs/distribution_settings.h"

namespace ui::workspace {

DistributionPanel::DistributionPanel(services::UniqueLogDistributionBloc& bloc, QWidget* parent)
    : QWidget(parent),
      _bloc(&bloc),
      _settings(new UniqueLogDistributionSettings(bloc, this)),
      _charts(new DistributionCharts(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(_settings, 0, Qt::AlignLeft);
  column->addWidget(_charts, 0, Qt::AlignLeft);
  column->addStretch(1);
  // An explicit hide also keeps the charts hidden when the panel itself is shown.
  _charts->hide();
  connect(&bloc, &services::UniqueLogDistributionBloc::changed, this, [this] { render(); });
  render();
}

void DistributionPanel::setSelectedLocation(std::optional<shared_kernel::LatLng> location) {
  if (location == _selectedLocation) return;
  _selectedLocation = location;
  render();
}

// Asks for the charts' own state, so it holds even while the panel is off screen.
bool DistributionPanel::chartsShown() const { return !_charts->isHidden(); }

void DistributionPanel::render() {
  const services::UniqueLogsForLocation* found = nullptr;
  // The pointer turns null once the bloc is destroyed, which then counts as no match.
  if (_bloc && _selectedLocation) {
    for (const auto& result : _bloc->current().results) {
      if (result.location == *_selectedLocation) {
        found = &result;
        break;
      }
    }
  }
  if (!found) {
    // Off screen the charts card forgets its selection.
    if (!_charts->isHidden()) {
      _charts->hide();
      _charts->select(std::nullopt);
    }
    return;
  }
  _charts->setLocation(*found);
  _charts->show();
}

}  // namespace ui::workspace
