#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "state/store.h"
#include "ui/pages/dashboard/dashboard_view_models.h"
#include "ui/view_model_connector.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QToolButton;
class QStackedWidget;

namespace ui {

class CountedTextField;
class LevelBar;

// One field of the marking panel: commits its whole text when it loses the
// keyboard focus (Enter drops the focus), and what was typed since the last
// commit when a print key asks for it; never while typing.
class MarkingField : public QWidget {
  Q_OBJECT
 public:
  MarkingField(std::function<void(const QString&)> commit, QWidget* parent = nullptr);

  CountedTextField* field() const { return _field; }
  // Takes the state's value unless the field holds text the operator typed
  // since its last commit.
  void sync(const QString& value);
  // Commits the field when it holds text typed since its last commit.
  void commitTyped();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void commit();

  CountedTextField* _field;
  std::function<void(const QString&)> _commit;
  // Text typed since the last commit.
  bool _typed = false;
};

// The font size toggles: set from the state when first shown, then only by
// taps, each of which dispatches SetFontAction(1..3).
class FontSelector : public QWidget {
  Q_OBJECT
 public:
  explicit FontSelector(app_state::Store& store, QWidget* parent = nullptr);
  QButtonGroup* buttons() const { return _group; }

 private:
  QButtonGroup* _group;
};

// The ink bar: the level by print count with a reset button, or the ink
// pressure when the pressure sensor is on.
class InkIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit InkIndicator(app_state::Store& store, QWidget* parent = nullptr);

  LevelBar* bar() const { return _bar; }
  QToolButton* resetButton() const { return _reset; }

 private:
  void render(const InkViewModel& model);

  LevelBar* _bar;
  QToolButton* _reset;
};

// The manual marking panel: contract and ID fields, the logo switch when a
// known logo is chosen, the font selector and the ink bar.
class ManualMarkingPanel : public QWidget {
  Q_OBJECT
 public:
  ManualMarkingPanel(app_state::Store& store, int topGap, QWidget* parent = nullptr);

  MarkingField* contractField() const { return _contract; }
  MarkingField* idField() const { return _id; }
  QWidget* logoColumn() const { return _logoColumn; }
  QCheckBox* logoSwitch() const { return _logoSwitch; }
  FontSelector* fontSelector() const { return _font; }
  InkIndicator* ink() const { return _ink; }

 private:
  void render(const MarkingPanelViewModel& model);

  MarkingField* _contract;
  MarkingField* _id;
  QWidget* _logoColumn;
  QLabel* _logoPicture;
  QCheckBox* _logoSwitch;
  FontSelector* _font;
  InkIndicator* _ink;
};

}  // namespace ui
