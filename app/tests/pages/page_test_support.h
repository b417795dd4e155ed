#pragma once

// A store for page tests: the real reducers with a middleware that records
// every dispatched action, so a test asserts on what a page dispatched.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMultiMap>
#include <QTabBar>
#include <QWidget>

#include "shared_theme/contrast.h"
#include "state/actions.h"
#include "state/reducers.h"
#include "state/store.h"
#include "testing/glove_targets.h"
#include "testing/manual_clock.h"

namespace page_tests {

class RecordingStore {
 public:
  explicit RecordingStore(app_state::AppStatePtr initial = nullptr) {
    if (!initial) initial = app_state::AppState::initial(clock.nowLocal());
    std::vector<app_state::Middleware> middleware;
    middleware.push_back(app_state::Middleware::ofFunction(
        [this](app_state::Store&, const app_state::ActionPtr& action, app_state::Next next) {
          actions.push_back(*action);
          next(action);
        }));
    store = std::make_unique<app_state::Store>(std::move(initial), &app_state::appReducer, std::move(middleware));
  }

  // Dispatches (recorded too) and lets the pages see the new state.
  void dispatch(app_state::Action action) {
    store->dispatch(std::move(action));
    settle();
  }
  static void settle() { QCoreApplication::processEvents(); }

  template <typename A>
  std::vector<A> sent() const {
    std::vector<A> found;
    for (const auto& action : actions) {
      if (const auto* a = std::get_if<A>(&action)) found.push_back(*a);
    }
    return found;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& action : actions) found.emplace_back(app_state::actionName(action));
    return found;
  }
  void clear() { actions.clear(); }

  const app_state::AppState& state() const { return *store->state(); }

  testing_support::ManualClock clock;
  std::vector<app_state::Action> actions;
  std::unique_ptr<app_state::Store> store;
};

// Shows a page at the size of the program's window, so layouts and focus
// behave as on screen.
inline void showPage(QWidget& page) {
  page.resize(1045, 640);
  page.show();
  page.activateWindow();
  QCoreApplication::processEvents();
}

// What a person looking at a page's picture would call a fault, one line
// each: a text wider than the label or button that shows it (cut or elided),
// and a widget that reaches past the page's edge. Widgets inside a scrolling
// area are left to their area, and the area itself is checked.
inline std::vector<std::string> layoutFaults(QWidget& page) {
  std::vector<std::string> faults;
  const auto nameOf = [](const QWidget* w) {
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return name.toStdString();
  };
  const auto widest = [](const QFontMetrics& metrics, const QString& text) {
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) width = std::max(width, metrics.horizontalAdvance(line));
    return width;
  };
  const QRect bounds = page.rect();
  for (QWidget* w : page.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&page) || w->window() != page.window()) continue;
    bool scrolled = false;
    for (QWidget* up = w->parentWidget(); up && up != &page; up = up->parentWidget()) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(up); area && area->viewport()->isAncestorOf(w)) scrolled = true;
    }
    if (scrolled) continue;
    const QRect at(w->mapTo(&page, QPoint(0, 0)), w->size());
    if (!bounds.contains(at)) {
      faults.push_back(nameOf(w) + " reaches past the page's edge");
      continue;
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
      const QString text = label->text();
      if (text.isEmpty() || label->wordWrap() || Qt::mightBeRichText(text)) continue;
      if (widest(label->fontMetrics(), text) > label->contentsRect().width() + 1) {
        faults.push_back("the text \"" + text.toStdString() + "\" is cut in " + nameOf(label));
      }
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      const QString text = button->text().remove(QLatin1Char('&'));
      if (text.isEmpty()) continue;
      const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
      if (widest(button->fontMetrics(), text) + icon > button->width()) {
        faults.push_back("the text \"" + text.toStdString() + "\" is cut in " + nameOf(button));
      }
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) {
        if (widest(tabs->fontMetrics(), tabs->tabText(i)) > tabs->tabRect(i).width()) {
          faults.push_back("the tab \"" + tabs->tabText(i).toStdString() + "\" is cut");
        }
      }
    }
  }
  return faults;
}

// The share of pixels of two same-sized pictures that differ clearly: the
// mark a selected state leaves when the same item is drawn both ways.
inline double differingShare(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 0;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  int differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row);
      const QRgb q = y.pixel(col, row);
      const int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
      if (d > 90) ++differing;
    }
  }
  return static_cast<double>(differing) / (x.width() * x.height());
}

// What a text or mark a widget paints reads like against what lies under it,
// from two pictures of the same place: `with` the marks drawn and `without`
// them. Each pixel that differs is a mark's pixel over the colour `without`
// shows there; per such background colour, the best contrast a mark's pixel
// reaches (the fully covered middle of a stroke) and how many pixels it has.
// Whatever colours the widget takes, from the palette, a role or a literal,
// this is what the operator sees.
struct MarkContrast {
  QColor background;
  double best = 1;
  int pixels = 0;
};
inline std::vector<MarkContrast> markContrasts(const QImage& with, const QImage& without) {
  std::vector<MarkContrast> found;
  if (with.size() != without.size() || with.isNull()) return found;
  const QImage marked = with.convertToFormat(QImage::Format_RGB32);
  const QImage bare = without.convertToFormat(QImage::Format_RGB32);
  for (int row = 0; row < marked.height(); ++row) {
    for (int col = 0; col < marked.width(); ++col) {
      const QRgb mark = marked.pixel(col, row);
      const QRgb under = bare.pixel(col, row);
      if (mark == under) continue;
      auto at = std::find_if(found.begin(), found.end(), [&](const MarkContrast& c) { return c.background.rgb() == under; });
      if (at == found.end()) at = found.insert(found.end(), MarkContrast{QColor::fromRgb(under)});
      at->best = std::max(at->best, shared_theme::contrastRatio(QColor::fromRgb(mark), at->background));
      ++at->pixels;
    }
  }
  return found;
}

// Fails for each background under the marks of `with` (see markContrasts)
// that a mark does not stand out from by the theme's least contrast; a
// background under fewer than `least` mark pixels (a stroke's anti-aliased
// fringe on a border line) is left out.
inline void expectMarksReadable(const QImage& with, const QImage& without, const std::string& what, int least = 8) {
  const auto contrasts = markContrasts(with, without);
  if (contrasts.empty()) ADD_FAILURE() << what << ": no mark drawn";
  for (const MarkContrast& c : contrasts) {
    if (c.pixels < least) continue;
    EXPECT_GE(c.best, shared_theme::kMinimumContrast)
        << what << ": " << c.pixels << " pixels over " << c.background.name().toStdString() << " reach only "
        << c.best << ":1";
  }
}

// The folder BRANNOC_PAGE_SHOTS names, made when missing, where the picture
// tests keep their pictures for a person to look at; empty: none are kept
// (the tests still check every picture).
inline QString picturesFolder() {
  const QString dir = qEnvironmentVariable("BRANNOC_PAGE_SHOTS");
  if (!dir.isEmpty()) QDir().mkpath(dir);
  return dir;
}

// Controls allowed to be smaller than a glove's target, each with its
// reason; none at present.
inline const testing_support::SmallTargetExceptions& knownSmallTargets() {
  static const testing_support::SmallTargetExceptions known = {};
  return known;
}

// The checks a person makes on the picture of `widget` named `shot`: no
// text cut, nothing past the edge (layoutFaults), and every control a
// gloved finger can hit (at least 44 x 44 px, the entries of `menus` too),
// the controls `known` names left out.
inline void expectGoodPicture(QWidget& widget, const std::string& shot, const std::vector<QMenu*>& menus = {},
                              const testing_support::SmallTargetExceptions& known = knownSmallTargets()) {
  for (const auto& fault : layoutFaults(widget)) ADD_FAILURE() << shot << ": " << fault;
  for (const auto& small : testing_support::smallTargets(widget, known, menus)) ADD_FAILURE() << shot << ": " << small;
}

// Every button on screen under `root` that shows no text of its own (an
// icon or a drawn mark) is named for a screen reader, as its tool tip says.
// Answers the names by object name. A tab bar's scroll arrows are the
// toolkit's and left out.
inline QMultiMap<QString, QString> expectTextlessButtonsNamed(QWidget& root) {
  QMultiMap<QString, QString> names;
  for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(&root) || !button->text().isEmpty() || qobject_cast<QTabBar*>(button->parentWidget())) {
      continue;
    }
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
    const std::string which = button->objectName().toStdString() + " (" + button->metaObject()->className() + ")";
    EXPECT_FALSE(name.isEmpty()) << which << " has no accessible name";
    EXPECT_EQ(name, button->toolTip()) << which;
    names.insert(button->objectName(), name);
  }
  return names;
}

}  // namespace page_tests
