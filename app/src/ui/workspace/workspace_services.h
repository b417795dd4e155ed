#pragma once

#include <functional>
#include <optional>

#include "shared_kernel/harvest_object.h"

class QWidget;

namespace app_state {
class Store;
}
namespace foundation {
class Logger;
class Preferences;
}  // namespace foundation
namespace services {
class ActiveHarvestSession;
class MarkingWork;
}  // namespace services

namespace ui::workspace {

// The places of the workspace page that other features fill (the object
// map card, the software-update and database buttons of the app bar). An
// empty factory leaves an empty place of the same size.
struct WorkspaceSlots {
  std::function<QWidget*(shared_kernel::HarvestObjectId, std::optional<shared_kernel::HarvestSubObjectId>,
                         QWidget* parent)>
      mapCard;
  std::function<QWidget*(QWidget* parent)> softwareUpdateButton;
  std::function<QWidget*(QWidget* parent)> databaseHandlerButton;
};

// What the workspace page and its views work with; all outlive the page.
struct WorkspaceServices {
  services::ActiveHarvestSession& session;
  services::MarkingWork& marking;
  app_state::Store& store;
  foundation::Preferences& preferences;
  foundation::Logger& log;
  const WorkspaceSlots* places = nullptr;
};

}  // namespace ui::workspace
