#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include "services/unique_logs/unique_log_distribution.h"
#include "shared_kernel/geo.h"

namespace ui::workspace {

class DistributionCharts;
class UniqueLogDistributionSettings;

// The distribution panel of the object map card: a column, aligned to the
// start, with the distribution settings and, while a location is selected
// and the holder's results hold a location at exactly that position, the
// charts of that location. The charts card gets a fresh selection each time
// it comes back on screen.
class DistributionPanel : public QWidget {
  Q_OBJECT

 public:
  explicit DistributionPanel(services::UniqueLogDistributionBloc& bloc, QWidget* parent = nullptr);

  // The position of the location tapped on the distribution layer; none
  // hides the charts.
  void setSelectedLocation(std::optional<shared_kernel::LatLng> location);
  const std::optional<shared_kernel::LatLng>& selectedLocation() const { return _selectedLocation; }

  UniqueLogDistributionSettings* settings() const { return _settings; }
  DistributionCharts* charts() const { return _charts; }
  // True while the charts card shows a location.
  bool chartsShown() const;

 private:
  void render();

  QPointer<services::UniqueLogDistributionBloc> _bloc;
  std::optional<shared_kernel::LatLng> _selectedLocation;
  UniqueLogDistributionSettings* _settings;
  DistributionCharts* _charts;
};

}  // namespace ui::workspace
