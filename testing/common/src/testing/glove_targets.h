#pragma once

// The controls of a screen that a gloved finger in a moving cab cannot hit
// reliably: smaller than 44 x 44 px (about 9 mm on the cab screen). For
// tests with Qt Widgets (header only: the testing library links no widgets).

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>
#include <QWidgetAction>

namespace testing_support {

inline constexpr int kGloveTarget = 44;

// Controls known to be smaller: those of class `kind` (any, when empty)
// that are, or sit in, a widget whose class or object name is `within`;
// with the reason they are.
struct SmallTargetException {
  std::string within;
  std::string kind;
  std::string reason;
};
using SmallTargetExceptions = std::vector<SmallTargetException>;

namespace glove_detail {

inline std::string nameOf(const QObject* o) {
  const QString text = [o] {
    if (const auto* button = qobject_cast<const QAbstractButton*>(o)) return button->text().remove(QLatin1Char('&'));
    return QString();
  }();
  std::string name = o->metaObject()->className();
  if (!o->objectName().isEmpty()) name += " " + o->objectName().toStdString();
  if (!text.isEmpty()) name += " \"" + text.toStdString() + "\"";
  return name;
}

inline bool excepted(const QWidget* w, const SmallTargetExceptions& known) {
  for (const auto& e : known) {
    if (!e.kind.empty() && !w->inherits(e.kind.c_str())) continue;
    for (const QWidget* up = w; up; up = up->parentWidget()) {
      if (up->objectName().toStdString() == e.within || up->inherits(e.within.c_str())) return true;
    }
  }
  return false;
}

inline std::string sizeText(QSize size) {
  return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

inline void checkMenu(QMenu* menu, const std::string& owner, std::vector<std::string>& found) {
  menu->ensurePolished();
  (void)menu->sizeHint();  // lays the entries out
  for (QAction* action : menu->actions()) {
    // A separator, and a label shown as a disabled widget entry, take no tap.
    if (action->isSeparator() || !action->isVisible()) continue;
    if (qobject_cast<QWidgetAction*>(action) && !action->isEnabled()) continue;
    const QSize size = menu->actionGeometry(action).size();
    if (size.height() < kGloveTarget) {
      found.push_back("menu entry \"" + action->text().remove(QLatin1Char('&')).toStdString() + "\" of " + owner +
                      " is " + sizeText(size));
    }
    if (QMenu* sub = action->menu()) checkMenu(sub, owner, found);
  }
}

// The size of what takes the tap of a button: a check box's or radio
// button's click area as the toolkit tells it to the accessibility bus
// (the style's, the mark and its text unless the style gives the whole
// box: a box the style sheet makes 44 px high can offer a 24 px target);
// any other button, its box.
inline QSize tapSize(QAbstractButton* button) {
  if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
    if (QAccessibleInterface* told = QAccessible::queryAccessibleInterface(button)) {
      const QRect area = told->rect();
      if (area.isValid()) return area.size();
    }
  }
  return button->size();
}

// A control the program paints itself and that takes taps, not one of the
// toolkit's: a widget that shows the hand, or a drag cursor, over itself
// (set on it, not on a parent it sits in). The toolkit's splitter handles
// and a widget that lets the mouse through are none.
inline bool paintedTapTarget(const QWidget* w) {
  if (!w->testAttribute(Qt::WA_SetCursor) || w->testAttribute(Qt::WA_TransparentForMouseEvents)) return false;
  if (w->inherits("QSplitterHandle")) return false;
  switch (w->cursor().shape()) {
    case Qt::PointingHandCursor:
    case Qt::OpenHandCursor:
    case Qt::ClosedHandCursor:
    case Qt::SizeVerCursor:
    case Qt::SizeHorCursor:
    case Qt::SizeAllCursor:
      return true;
    default:
      return false;
  }
}

}  // namespace glove_detail

// Every tap target `root` shows that is smaller than 44 x 44 px, one line
// each: buttons, check boxes and radio buttons (by the area that takes their
// tap, tapSize), each tab of a tab bar, each entry of a button's menu (and of `menus`,
// menus the screen opens on a tap), combo boxes, the rows of lists and tables
// a row of which is tapped to choose it, sliders across their track, and the
// controls the program paints itself (paintedTapTarget). Controls `known`
// names are left out.
inline std::vector<std::string> smallTargets(QWidget& root, const SmallTargetExceptions& known = {},
                                             const std::vector<QMenu*>& menus = {}) {
  using namespace glove_detail;
  std::vector<std::string> found;
  QList<QWidget*> widgets = root.findChildren<QWidget*>();
  widgets.prepend(&root);
  for (QWidget* w : widgets) {
    // Menus and dialogs open over `root` are windows of their own.
    if (w != &root && (!w->isVisibleTo(&root) || w->window() != root.window())) continue;
    if (excepted(w, known)) continue;
    const QSize size = w->size();
    const bool small = size.width() < kGloveTarget || size.height() < kGloveTarget;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      // A tab bar's scroll arrows and a scroll area's own parts are the
      // toolkit's, shown only when a row does not fit.
      if (qobject_cast<QTabBar*>(w->parentWidget())) continue;
      const QSize tap = tapSize(button);
      if (tap.width() < kGloveTarget || tap.height() < kGloveTarget) {
        found.push_back(nameOf(w) + " is " + sizeText(tap) + (tap == size ? "" : " where it takes a tap"));
      }
      QMenu* menu = nullptr;
      if (auto* tool = qobject_cast<QToolButton*>(button)) menu = tool->menu();
      if (auto* push = qobject_cast<QPushButton*>(button)) menu = push->menu();
      if (menu && !excepted(menu, known)) checkMenu(menu, nameOf(w), found);
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i)) continue;
        const QSize tab = tabs->tabRect(i).size();
        if (tab.width() < kGloveTarget || tab.height() < kGloveTarget) {
          found.push_back("tab \"" + tabs->tabText(i).remove(QLatin1Char('&')).toStdString() + "\" is " +
                          sizeText(tab));
        }
      }
    } else if (qobject_cast<QComboBox*>(w) || qobject_cast<QSlider*>(w)) {
      if (small) found.push_back(nameOf(w) + " is " + sizeText(size));
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
      if (view->selectionMode() == QAbstractItemView::NoSelection || !view->model()) continue;
      const int rows = std::min(view->model()->rowCount(view->rootIndex()), 50);
      for (int row = 0; row < rows; ++row) {
        const QRect at = view->visualRect(view->model()->index(row, 0, view->rootIndex()));
        if (at.isEmpty() || !view->viewport()->rect().intersects(at)) continue;
        if (at.height() < kGloveTarget) {
          found.push_back("row " + std::to_string(row) + " of " + nameOf(w) + " is " +
                          std::to_string(at.height()) + " px high");
          break;
        }
      }
    } else if (paintedTapTarget(w)) {
      if (small) found.push_back(nameOf(w) + " is " + sizeText(size));
    }
  }
  for (QMenu* menu : menus) {
    if (!excepted(menu, known)) checkMenu(menu, nameOf(menu), found);
  }
  return found;
}

}  // namespace testing_support
