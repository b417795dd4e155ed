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
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMultiMap>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

#include "shared_theme/contrast.h"
#include "state/actions.h"
#include "state/reducers.h"
#include "state/store.h"
#include "testing/glove_targets.h"
#include "testing/layout_faults.h"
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
// each: a text cut (across or from below) or elided, and a widget that
// reaches past the page's edge.
using testing_support::layoutFaults;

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

// Keeps the picture of `widget` as `name`.png in the pictures folder when
// BRANNOC_PAGE_SHOTS names one; nothing is written otherwise.
inline void keepPicture(QWidget& widget, const QString& name) {
  const QString dir = picturesFolder();
  if (dir.isEmpty()) return;
  const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  EXPECT_TRUE(widget.grab().save(file)) << "could not write " << file.toStdString();
}

// Controls allowed to be smaller than a glove's target, each with its
// reason.
inline const testing_support::SmallTargetExceptions& knownSmallTargets() {
  static const testing_support::SmallTargetExceptions known = {
      {"ui::workspace::forwarding::DropWhichDialog", "QCheckBox",
       "its rows take a tap anywhere on the row (their own hit test); the toolkit tells the accessibility bus "
       "only the mark and the text"},
      {"trackPositionSwitch", "QCheckBox",
       "a 44 x 44 switch without text that takes a tap anywhere on its box (its own hit test); the toolkit tells "
       "the accessibility bus only its mark's width"},
  };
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

// Every text field on screen under `root` (but those inside a spin box or
// a combo box, which name themselves) is named for a screen reader.
// Answers the names in the order the fields were made.
inline QStringList expectTextFieldsNamed(QWidget& root) {
  QStringList names;
  for (QLineEdit* edit : root.findChildren<QLineEdit*>()) {
    if (!edit->isVisibleTo(&root) || qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) ||
        qobject_cast<QComboBox*>(edit->parentWidget())) {
      continue;
    }
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
    EXPECT_FALSE(name.isEmpty()) << edit->objectName().toStdString() << " (a text field) has no accessible name";
    names << name;
  }
  return names;
}

// Checks the picture of `widget` as a person would (expectGoodPicture) and
// keeps it as `name` when BRANNOC_PAGE_SHOTS names a folder.
inline void checkAndKeepPicture(QWidget& widget, const QString& name) {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  expectGoodPicture(widget, name.toStdString());
  keepPicture(widget, name);
}

}  // namespace page_tests
