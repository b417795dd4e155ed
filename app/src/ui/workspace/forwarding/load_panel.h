#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFrame>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include "services/forwarding/assortments.h"
#include "services/forwarding/forwarding_service.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace foundation {
class Logger;
}
namespace services {
class DevicePosition;
class ObjectMapData;
}  // namespace services

namespace ui::workspace::forwarding {

// The forwarder driver's control for the active load, at the map card's top
// left. Without a load: "New load" (only with an organization id). With
// one: the load's assortments, those on board as chips (the chosen one, or
// the only one, selected) and those put down struck through, and
// "Unloaded", which runs the unload: what is put down, the review, which
// landing, then the drop. Follows ForwardingService.progress and
// chosenAssortment; keeps no state of its own.
class LoadPanel : public QFrame {
  Q_OBJECT

 public:
  struct Inputs {
    std::optional<std::int64_t> organizationId;
    std::int64_t harvestObjectId = 0;
    std::optional<std::int64_t> harvestSubObjectId;
    std::vector<services::Assortment> assortments;

    friend bool operator==(const Inputs&, const Inputs&) = default;
  };
  // Told the chosen keys (in the order ticked) after a load started.
  using LoadStarted = std::function<void(std::vector<std::string> keys)>;
  // Asked before an unload with the keys about to be put down: true goes
  // on, false cancels.
  using Review = std::function<QCoro::Task<bool>(std::vector<std::string> keys)>;

  LoadPanel(services::ForwardingService& service, services::ObjectMapData& feature,
            services::DevicePosition& position, foundation::Logger* log = nullptr, QWidget* parent = nullptr);

  void setInputs(Inputs inputs);
  const Inputs& inputs() const { return _inputs; }
  void setLoadStarted(LoadStarted loadStarted) { _loadStarted = std::move(loadStarted); }
  void setReview(Review review) { _review = std::move(review); }
  // The application's root, where the unload dialog shows; the panel's
  // window when none is set.
  void setDialogHost(QWidget* host) { _host = host; }

  // The display name of an assortment key: its name among the inputs, else
  // "Unclassified".
  QString nameOf(const std::string& key) const;

  // The start flow: the start dialog, then the new load.
  QCoro::Task<> start();
  // The unload flow for `progress`.
  QCoro::Task<> unload(services::LoadProgress progress);

  // Start and unload flows that have not ended yet.
  int flowsUnderWay() const { return *_flows; }

  // What shows now (null when not shown).
  QPushButton* newLoadButton() const { return _newLoad; }
  QPushButton* unloadButton() const { return _unload; }
  const std::vector<QToolButton*>& chips() const { return _chips; }
  const std::vector<QLabel*>& downLines() const { return _down; }

 private:
  void rebuild();

  services::ForwardingService& _service;
  services::ObjectMapData& _feature;
  services::DevicePosition& _position;
  foundation::Logger& _log;
  Inputs _inputs;
  LoadStarted _loadStarted;
  Review _review;
  QPointer<QWidget> _host;

  std::shared_ptr<int> _flows = std::make_shared<int>(0);
  QVBoxLayout* _column;
  QWidget* _body = nullptr;
  QPushButton* _newLoad = nullptr;
  QPushButton* _unload = nullptr;
  std::vector<QToolButton*> _chips;
  std::vector<QLabel*> _down;
};

}  // namespace ui::workspace::forwarding
