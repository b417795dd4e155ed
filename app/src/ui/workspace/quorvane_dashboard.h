#pragma once

#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "shared_kernel/harvest_object.h"
#include "ui/workspace/id_marking_view.h"
#include "ui/workspace/workspace_services.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVariantAnimation;
class QHBoxLayout;

namespace ui {
class ElidedLabel;
class ManualMarkingPanel;
}  // namespace ui

namespace ui::workspace {


// The workspace page ("/quorvane"): the operator picks the harvest object
// the machine works on, marks logs by ID (first tab) or by hand (second
// tab), and sees the object's map card beside the panel. The chosen object
// is the database's open harvest-object session, never page state: the page
// restores it when it opens, opens a new one on a choice and ends it on
// close. While an object is shown the tab decides the printer's marking
// mode (first tab: unique-log marking).
class QuorvaneDashboard : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kNarrowPanel = 250;
  static constexpr int kWidePanel = 330;

  QuorvaneDashboard(const WorkspaceServices& services, QWidget* parent = nullptr);
  ~QuorvaneDashboard() override;

  enum class View { loading, noSelection, selected };
  View view() const;
  const std::optional<shared_kernel::HarvestObjectSession>& session() const { return _session; }
  // The app bar's title (empty when there is none).
  QString title() const;

  QPushButton* selectButton() const { return _selectButton; }
  QToolButton* closeButton() const { return _closeButton; }
  QTabBar* tabs() const { return _tabs; }
  QWidget* leftPanel() const { return _leftPanel; }
  // Whether tab switches animate the panel (fixed when the tabs are made).
  bool animatesTabs() const { return _animated; }
  IdMarkingView* idMarkingView() const { return _idMarking; }
  ManualMarkingPanel* manualPanel() const { return _manual; }
  QWidget* mapCardPlace() const { return _mapPlace; }

  // The page's operations, as its buttons run them.
  QCoro::Task<> openSelectionDialog();
  QCoro::Task<> clearSelection();

 signals:
  // Loading ended (restore, choice or close done).
  void settled();

 private:
  QCoro::Task<> loadSavedSelection();
  void setLoading(bool loading);
  void present(std::optional<shared_kernel::HarvestObjectSession> session, std::optional<QString> title);
  void ensureTabs();
  void rebuildSessionViews();
  void applyMarkingMode();
  QCoro::Task<> applyMarkingModeSoon();
  void resizePanel(int index);
  void relabel();
  QCoro::Task<std::optional<QString>> titleOf(shared_kernel::HarvestObjectSession session);

  WorkspaceServices _services;
  bool _loading = true;
  std::optional<shared_kernel::HarvestObjectSession> _session;
  std::optional<QString> _title;
  bool _animated = true;

  QWidget* _leading;
  QLabel* _titleIcon;
  ElidedLabel* _titleLabel;
  QToolButton* _closeButton;
  QStackedWidget* _body;
  QWidget* _loadingView;
  QWidget* _noSelection;
  QLabel* _noneHeading;
  QLabel* _noneLine;
  QPushButton* _selectButton;
  QWidget* _selectedView = nullptr;
  QWidget* _leftPanel = nullptr;
  QTabBar* _tabs = nullptr;
  QStackedWidget* _tabContents = nullptr;
  QWidget* _idMarkingPlace = nullptr;
  QPointer<IdMarkingView> _idMarking;
  ManualMarkingPanel* _manual = nullptr;
  QWidget* _mapPlace = nullptr;
  QPointer<QWidget> _mapCard;
  QVariantAnimation* _panelAnimation = nullptr;
  QString _viewKey;
};

}  // namespace ui::workspace
