#pragma once

#include <functional>

#include <QWidget>

#include "state/store.h"

class QToolButton;

namespace ui {

class ContractorGrid;
class IdGrid;
class ManualMarkingPanel;

// Goes to a route of the shell ("/contractcollection").
using Navigate = std::function<void(const QString& path)>;

// The printer dashboard: the manual marking panel on the left; the contract
// and ID grids with the buttons to their editors on the right. Making the
// page switches the printer to plain marks (SetMarkingModeAction(false)).
class DashboardPage : public QWidget {
  Q_OBJECT
 public:
  DashboardPage(app_state::Store& store, Navigate navigate, QWidget* parent = nullptr);

  ManualMarkingPanel* panel() const { return _panel; }
  ContractorGrid* contractorGrid() const { return _contractors; }
  IdGrid* idGrid() const { return _ids; }
  QToolButton* contractEditorButton() const { return _toContracts; }
  QToolButton* idEditorButton() const { return _toIds; }

 private:
  ManualMarkingPanel* _panel;
  ContractorGrid* _contractors;
  IdGrid* _ids;
  QToolButton* _toContracts;
  QToolButton* _toIds;
};

}  // namespace ui
