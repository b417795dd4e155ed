// The check every picture test makes (page_tests::expectGoodPicture) sees
// what a person would: a wrapped or rich text whose last line is cut from
// below, by its own label or by a widget it sits in, and a control the
// program paints itself that is too small for a glove.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "page_test_support.h"

namespace {

const QString kLongText = QStringLiteral(
    "The database was set aside and a new one made; the records not yet sent stay in the old file and are "
    "sent once it is read again.");

bool mentions(const std::vector<std::string>& faults, const std::string& part) {
  for (const auto& fault : faults) {
    if (fault.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& faults) {
  std::string all;
  for (const auto& fault : faults) all += fault + "\n";
  return all;
}

QLabel* wrapped(QWidget* parent, const QString& text = kLongText) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("told"));
  label->setWordWrap(true);
  return label;
}

struct TextCase {
  const char* name;
  // Lays out a label in the 400 x 300 screen.
  std::function<void(QWidget& screen)> build;
  const char* fault;  // a part of the fault expected; null: none
};

TEST(PictureCheck, SeesATextCutFromBelow) {
  const std::vector<TextCase> cases{
      {"a wrapped label one line high",
       [](QWidget& screen) {
         auto* label = wrapped(&screen);
         label->setGeometry(10, 10, 200, label->fontMetrics().height());
       },
       "is cut from below in told"},
      {"a wrapped label of its full height in a frame that shows its first line",
       [](QWidget& screen) {
         auto* frame = new QWidget(&screen);
         frame->setObjectName(QStringLiteral("bar"));
         auto* label = wrapped(frame);
         frame->setGeometry(10, 10, 200, label->fontMetrics().height() + 4);
         label->setGeometry(0, 0, 200, label->heightForWidth(200));
       },
       "is cut by bar"},
      {"a rich text whose second line is cut",
       [](QWidget& screen) {
         auto* label = new QLabel(QStringLiteral("<b>Restart needed</b><br>The program starts again."), &screen);
         label->setObjectName(QStringLiteral("told"));
         label->setGeometry(10, 10, 380, label->fontMetrics().height());
       },
       "is cut from below in told"},
      {"a rich text wider than its label",
       [](QWidget& screen) {
         auto* label = new QLabel(QStringLiteral("<b>") + kLongText + QStringLiteral("</b>"), &screen);
         label->setObjectName(QStringLiteral("told"));
         label->setGeometry(10, 10, 200, 40);
       },
       "is cut in told"},
      {"a wrapped label of its full height",
       [](QWidget& screen) {
         auto* label = wrapped(&screen);
         label->setGeometry(10, 10, 200, label->heightForWidth(200));
       },
       nullptr},
      {"a short text at the top of a taller label whose frame cuts only the empty part",
       [](QWidget& screen) {
         auto* frame = new QWidget(&screen);
         auto* label = wrapped(frame, QStringLiteral("Short"));
         const int line = label->heightForWidth(200);
         frame->setGeometry(10, 10, 200, line + 10);
         label->setGeometry(0, 0, 200, line + 40);
         label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
       },
       nullptr},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget screen;
    screen.resize(400, 300);
    c.build(screen);
    screen.show();
    const auto faults = page_tests::layoutFaults(screen);
    if (c.fault) {
      EXPECT_TRUE(mentions(faults, c.fault)) << joined(faults);
    } else {
      EXPECT_TRUE(faults.empty()) << joined(faults);
    }
  }
}

// Controls painted by hand: a button class of the program's own, and a tile
// that takes taps and shows the hand over itself.
class PaintedButton : public QAbstractButton {
 public:
  using QAbstractButton::QAbstractButton;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkGray); }
};

class PaintedTile : public QWidget {
 public:
  explicit PaintedTile(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }
  int taps = 0;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkGray); }
  void mouseReleaseEvent(QMouseEvent*) override { ++taps; }
};

struct TargetCase {
  const char* name;
  std::function<QWidget*(QWidget& screen)> make;
  int side;
  bool small;
};

TEST(PictureCheck, SeesAHandPaintedControlTooSmallForAGlove) {
  const std::vector<TargetCase> cases{
      {"a painted button of 30 px", [](QWidget& s) -> QWidget* { return new PaintedButton(&s); }, 30, true},
      {"a painted tile of 30 px", [](QWidget& s) -> QWidget* { return new PaintedTile(&s); }, 30, true},
      {"a painted tile of 44 px", [](QWidget& s) -> QWidget* { return new PaintedTile(&s); }, 44, false},
      {"a drawing that takes no tap", [](QWidget& s) { return new QWidget(&s); }, 30, false},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget screen;
    screen.resize(400, 300);
    QWidget* control = c.make(screen);
    control->setObjectName(QStringLiteral("control"));
    control->setGeometry(10, 10, 120, c.side);
    // What the control shows inherits its hand and is no target of its own.
    auto* inside = new QLabel(QStringLiteral("12"), control);
    inside->setGeometry(2, 2, 20, 20);
    screen.show();
    const auto small = testing_support::smallTargets(screen);
    EXPECT_EQ(mentions(small, "control is 120x" + std::to_string(c.side)), c.small) << joined(small);
    EXPECT_EQ(small.size(), c.small ? 1u : 0u) << joined(small);
  }
}

// A check box takes a tap on its mark and its text only, and that is the
// extent the accessibility bus tells: one whose box is 44 px high but whose
// mark and text are about 24 px is too small for a glove (a tap low in its
// box does not tick it); one whose mark's margins make it the box's whole
// height is a target.
TEST(PictureCheck, SeesACheckBoxThatTakesTapsOnlyOnASmallMarkAndText) {
  struct Case {
    const char* name;
    QString styleSheet;
    bool small;
  };
  const Case cases[] = {
      {"a mark of 20 px", QStringLiteral("QCheckBox::indicator { width: 20px; height: 20px; }"), true},
      {"a mark of 20 px with margins to 44 px",
       QStringLiteral("QCheckBox::indicator { width: 20px; height: 20px; margin: 12px 0; }"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget screen;
    screen.resize(400, 300);
    auto* box = new QCheckBox(QStringLiteral("Move arm while cleaning"), &screen);
    box->setObjectName(QStringLiteral("control"));
    box->setStyleSheet(c.styleSheet);
    box->setGeometry(10, 10, 380, 44);
    screen.show();
    const auto small = testing_support::smallTargets(screen);
    EXPECT_EQ(mentions(small, "control"), c.small) << joined(small);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, 41));
    EXPECT_EQ(box->isChecked(), !c.small);
  }
}

}  // namespace
