/*
 * Builds the forwarder's dialogs on one shared skeleton and leaves their outcome in members for
 * the caller to read. A constructor calls frame() for the title, content column and button row,
 * fills them, connects the buttons and calls fitHeight() last, once the content can be measured.
 * Clicks store their result first and then end the dialog through accept() or reject().
 * openAndWait() yields a plain yes or no, so the ticked keys, the unload choice or the landing
 * action have to be read from the dialog while it still exists. showFailure() stands apart and
 * reports an exception to the log and the window.
 */
#include "ui/workspace/forwarding/forwarding_dialogs.h"

#include <algorithm>
#include <memory>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "foundation/logger.h"
#include "i18n/error_texts.h"
#include "i18n/texts.h"
#include "shared_theme/app_theme.h"
#include "ui/pages/common/dialog_wait.h"
#include "ui/workspace/forwarding/forwarding_icons.h"
#include "ui/workspace/workspace_icons.h"
#include "ui/shell/widgets/message_bars.h"

namespace ui::workspace::forwarding {
namespace {

constexpr int kContentWidth = 420;

// Looked up anew at each call, so a dialog takes the colours of the theme in force when it is
// built; icons and style sheets set in the constructors below are not redone later.
const shared_theme::ColorRoles& colours() { return shared_theme::AppTheme::current().colors(); }

// Both layouts already belong to the dialog's widget tree, so callers add to them and do not
// delete them.
struct Frame {
  QVBoxLayout* content;
  QHBoxLayout* actions;
};

// Title, a scrollable content column 420 wide and a row of actions at the
// right.
Frame frame(QDialog* dialog, const QString& title) {
  dialog->setWindowTitle(title);
  dialog->setModal(true);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(12);
  auto* heading = new QLabel(title);
  heading->setObjectName("dialogTitle");
  heading->setWordWrap(true);
  QFont font = shared_theme::scaledFont(heading->font(), 1.3);
  font.setBold(true);
  heading->setFont(font);
  column->addWidget(heading);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // With the inner column fixed at 420, overflow is left to the vertical bar alone.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  inner->setFixedWidth(kContentWidth);
  auto* content = new QVBoxLayout(inner);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(6);
  // Without the top alignment a few short rows would be spread over the height of the viewport.
  content->setAlignment(Qt::AlignTop);
  scroll->setWidget(inner);
  scroll->setMinimumWidth(kContentWidth + 8);
  column->addWidget(scroll, 1);
  auto* actions = new QHBoxLayout;
  // The stretch is item 0 and pushes buttons added later to the right; a button inserted at index
  // 0 lands before it, at the left edge.
  actions->addStretch(1);
  column->addLayout(actions);
  return {content, actions};
}

// A check box whose whole row is its target: a glove that hits the row
// beside or under the small mark and its text still ticks it.
class RowCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The label has no parent until the caller adds it to a layout, whose widget then owns it. The
// same goes for the two button makers below.
QLabel* wrapped(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

QPushButton* textButton(const QString& text) {
  auto* button = new QPushButton(text);
  button->setFlat(true);
  button->setMinimumHeight(shared_theme::kMinimumTarget);
  return button;
}

QPushButton* filledButton(const QString& text) {
  auto* button = new QPushButton(text);
  // Enter in the dialog presses this button, provided it is enabled.
  button->setDefault(true);
  button->setMinimumHeight(shared_theme::kMinimumTarget);
  return button;
}

// A row that fits its content's height after the content was built.
void fitHeight(QDialog* dialog) {
  dialog->adjustSize();
  // The width comes to at least 420 + 56 = 476, which less the side margins of 24 + 24 leaves 428,
  // the scroll area's minimum width. The height is capped: a hint of 300 gives 340, while one of
  // 600 gives 560 and the rest is scrolled.
  dialog->resize(std::max(dialog->width(), kContentWidth + 56), std::min(dialog->sizeHint().height() + 40, 560));
}

}  // namespace

// The guarded pointer is a by-value parameter, so the coroutine keeps it across the wait. It turns
// null if the dialog is destroyed meanwhile, which is why it is tested again before result() is
// asked for.
QCoro::Task<bool> openAndWait(QPointer<QDialog> dialog) {
  if (!dialog) co_return false;
  auto waiting = ui::openAndWait(dialog.data());
  co_await std::move(waiting);
  co_return dialog && dialog->result() == QDialog::Accepted;
}

void showFailure(QWidget* near, const char* textId, const std::exception& error, const std::string& origin,
                 foundation::Logger& log) {
  // Logged before `near` is looked at, so a failure without a widget to show it in still leaves a
  // trace. The log gets the raw what(), the window the translated text.
  log.e("forwarding: " + origin + " failed", std::string(error.what()));
  if (!near) return;
  if (auto* bars = ui::shell::MessageBars::of(near)) {
    bars->show({i18n::t(textId, {i18n::errorText(error)}), ui::shell::MessageKind::error,
                ui::shell::MessageBar::kFailureDuration});
  }
}

// Ticking a present key or unticking an absent one changes nothing, so no key appears twice.
// Unticking forgets the place: after A on, B on, A off, A on the order is B, A.
void OrderedKeys::set(const std::string& key, bool on) {
  const auto at = std::find(_keys.begin(), _keys.end(), key);
  if (on && at == _keys.end()) _keys.push_back(key);
  if (!on && at != _keys.end()) _keys.erase(at);
}

bool OrderedKeys::contains(const std::string& key) const {
  return std::find(_keys.begin(), _keys.end(), key) != _keys.end();
}

// ---------------------------------------------------------------- start

StartLoadDialog::StartLoadDialog(std::vector<services::Assortment> assortments, QWidget* parent) : QDialog(parent) {
  const Frame f = frame(this, i18n::t("forwarding.newLoadTitle"));
  _cancel = textButton(i18n::t("common.cancel"));
  _start = filledButton(i18n::t("forwarding.start"));
  // Ticking a row is what enables Start, so with no assortments it stays disabled.
  _start->setEnabled(false);
  if (assortments.empty()) {
    _empty = wrapped(i18n::t("forwarding.noAssortments"));
    f.content->addWidget(_empty);
  } else {
    f.content->addWidget(wrapped(i18n::t("forwarding.newLoadHint")));
    for (const auto& assortment : assortments) {
      const QString title =
          assortment.name ? QString::fromStdString(*assortment.name) : i18n::t("assortment.unclassified");
      auto* row = new RowCheckBox(title + QStringLiteral("\n") + i18n::tn("assortment.logs", assortment.logCount));
      row->setMinimumHeight(shared_theme::kMinimumTarget);
      f.content->addWidget(row);
      _rows.push_back(row);
      // The key is copied into the lambda because the assortments vector ends with the constructor
      // while the row lives on. The button follows the whole selection: unticking one of two
      // ticked rows leaves Start enabled, unticking the last disables it.
      connect(row, &QCheckBox::toggled, this, [this, key = assortment.key](bool on) {
        _chosen.set(key, on);
        _start->setEnabled(!_chosen.empty());
      });
    }
  }
  f.actions->addWidget(_cancel);
  f.actions->addWidget(_start);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_start, &QPushButton::clicked, this, [this] {
    // Asks the selection itself and does not rely on the button's state, so accepting this way
    // means at least one chosen key.
    if (!_chosen.empty()) accept();
  });
  fitHeight(this);
}

// ---------------------------------------------------------------- drop which

DropWhichDialog::DropWhichDialog(std::vector<std::string> keys,
                                 const std::function<QString(const std::string&)>& name, QWidget* parent)
    : QDialog(parent) {
  const Frame f = frame(this, i18n::t("forwarding.dropWhichTitle"));
  f.content->addWidget(wrapped(i18n::t("forwarding.dropWhichHint")));
  _cancel = textButton(i18n::t("common.cancel"));
  _next = filledButton(i18n::t("forwarding.next"));
  _next->setEnabled(false);
  for (const auto& key : keys) {
    // name() is called during construction and not kept, so what it refers to need not outlive the
    // constructor.
    auto* row = new RowCheckBox(name(key));
    row->setMinimumHeight(shared_theme::kMinimumTarget);
    f.content->addWidget(row);
    _rows.push_back(row);
    // The rows follow the order of `keys`, but _chosen follows the ticking: with rows A, B, C and
    // ticks on C, then A, it holds C, A.
    connect(row, &QCheckBox::toggled, this, [this, key](bool on) {
      _chosen.set(key, on);
      _next->setEnabled(!_chosen.empty());
    });
  }
  f.actions->addWidget(_cancel);
  f.actions->addWidget(_next);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_next, &QPushButton::clicked, this, [this] {
    if (!_chosen.empty()) accept();
  });
  fitHeight(this);
}

// ---------------------------------------------------------------- unload

UnloadDialog::UnloadDialog(std::vector<NearbyLanding> landings, bool hasPosition, QWidget* parent) : QDialog(parent) {
  const Frame f = frame(this, i18n::t("forwarding.unloadTitle"));
  f.content->addWidget(wrapped(i18n::t("forwarding.unloadHint")));
  // An empty list does not cut the dialog short: the row for a new landing below is still added.
  if (landings.empty()) {
    _noLandings = wrapped(i18n::t("forwarding.noLandingsNearby"));
    f.content->addWidget(_noLandings);
  }
  const QColor accent = colours().primary;
  for (const auto& landing : landings) {
    auto* row = new QPushButton(icons::flag(accent), landingChoiceTitle(landing));
    row->setFlat(true);
    row->setMinimumHeight(48);
    row->setIconSize(QSize(24, 24));
    row->setStyleSheet(QStringLiteral("text-align: left; padding-left: 8px;"));
    f.content->addWidget(row);
    _rows.push_back(row);
    // A click is the whole answer: it stores the id and closes the dialog, with no separate
    // confirming button. The id is copied since `landings` is gone once the constructor returns.
    connect(row, &QPushButton::clicked, this, [this, id = landing.landing.id] { choose(UnloadChoice{id}); });
  }
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  f.content->addWidget(divider);
  _newLanding = new QPushButton(icons::addLocation(accent), i18n::t("forwarding.newLanding"));
  _newLanding->setFlat(true);
  _newLanding->setMinimumHeight(48);
  _newLanding->setIconSize(QSize(24, 24));
  _newLanding->setStyleSheet(QStringLiteral("text-align: left; padding-left: 8px;"));
  _newLanding->setEnabled(hasPosition);
  f.content->addWidget(_newLanding);
  if (!hasPosition) {
    _noPosition = wrapped(i18n::t("forwarding.noPosition"));
    // Disabling the label draws its text greyed, like the row it explains.
    _noPosition->setEnabled(false);
    _noPosition->setContentsMargins(40, 0, 0, 0);
    f.content->addWidget(_noPosition);
  }
  // The nullopt inside the choice stands for a new landing. That differs from an empty _choice,
  // which means that no row was picked.
  connect(_newLanding, &QPushButton::clicked, this, [this] { choose(UnloadChoice{std::nullopt}); });
  _cancel = textButton(i18n::t("common.cancel"));
  f.actions->addWidget(_cancel);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  fitHeight(this);
}

void UnloadDialog::choose(UnloadChoice choice) {
  // Stored before accept(), because accept() signals the end of the dialog and a listener may read
  // choice() at once.
  _choice = std::move(choice);
  accept();
}

// ---------------------------------------------------------------- landing contents

std::string toString(LandingAction action) {
  // The texts do not mirror the enumerators: `remove` gives "LandingAction.delete". A further
  // enumerator would also get that text until it has a branch of its own.
  return action == LandingAction::draw ? "LandingAction.draw" : "LandingAction.delete";
}

LandingContentsDialog::LandingContentsDialog(QString title, bool hasOutline,
                                             std::optional<services::LandingSummary> summary, bool failed,
                                             QWidget* parent)
    : QDialog(parent), _title(std::move(title)) {
  const Frame f = frame(this, _title);
  _content = f.content;
  const auto& c = colours();
  // Failure is tested first and leaves _empty false, so contents that are unknown do not pass for
  // an empty landing and removal stays disabled.
  if (failed) {
    auto* line = wrapped(i18n::t("forwarding.landingFailed"));
    line->setStyleSheet(QStringLiteral("color: %1;").arg(shared_theme::cssColor(c.error)));
    _content->addWidget(line);
  } else if (!summary || summary->assortments.empty()) {
    // A missing summary counts as empty just like one without assortments. This flag is what
    // enables removal below.
    _empty = true;
    _content->addWidget(wrapped(i18n::t("forwarding.landingEmpty")));
  } else {
    auto* heading = wrapped(i18n::t("forwarding.landingContents"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    _content->addWidget(heading);
    QFont small = shared_theme::scaledFont(heading->font(), 0.85);
    // The small font is derived from the heading's, which is bold by now, so bold has to be
    // switched off again.
    small.setBold(false);
    for (const auto& line : summary->assortments) {
      // Markings without an assortment key get a single italic line with their count. An
      // assortment that has a key but no name is a different case and gets a full row under the
      // unclassified label.
      if (!line.assortmentKey) {
        auto* unassigned = wrapped(i18n::t("forwarding.landingUnassigned", {line.markingCount}));
        QFont italic = small;
        italic.setItalic(true);
        unassigned->setFont(italic);
        _content->addWidget(unassigned);
        continue;
      }
      auto* row = new QWidget;
      auto* across = new QHBoxLayout(row);
      across->setContentsMargins(0, 0, 0, 0);
      auto* name = new QLabel(line.name ? QString::fromStdString(*line.name) : i18n::t("forwarding.landingUnclassified"));
      auto* figures = new QLabel(i18n::tn("forwarding.landingRow", line.logCount,
                                          {oneDecimal(line.volumeM3), line.markingCount}));
      figures->setFont(small);
      across->addWidget(name, 1);
      across->addWidget(figures);
      _content->addWidget(row);
    }
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    _content->addWidget(divider);
    _content->addWidget(wrapped(i18n::tn("forwarding.landingTotal", summary->logCount(),
                                         {oneDecimal(summary->volumeM3()), summary->markingCount()})));
  }
  // Inside this namespace plain `icons` means the forwarding icons, so the bin needs its full
  // path.
  _delete = new QPushButton(ui::workspace::icons::bin(c.error), i18n::t("forwarding.deleteLanding"));
  // A text button in the error colour on the dialog's surface.
  _delete->setProperty("role", "dangerButton");
  _delete->setMinimumHeight(shared_theme::kMinimumTarget);
  _delete->setEnabled(_empty);
  _delete->setToolTip(_empty ? QString() : i18n::t("forwarding.deleteLandingHasTimber"));
  _draw = textButton(i18n::t(hasOutline ? "forwarding.redrawLanding" : "forwarding.drawLanding"));
  _draw->setIcon(icons::pencil(c.primary));
  _close = textButton(i18n::t("common.close"));
  f.actions->insertWidget(0, _delete);
  f.actions->addWidget(_draw);
  f.actions->addWidget(_close);
  connect(_delete, &QPushButton::clicked, this, [this] {
    // A click handler cannot await the coroutine, so the task is handed to startDetached().
    auto confirming = confirmDelete();
    foundation::startDetached(std::move(confirming), "forwarding: landing removal question");
  });
  connect(_draw, &QPushButton::clicked, this, [this] { finishWith(LandingAction::draw); });
  // Leaving through reject() keeps action() empty, which tells it apart from a chosen action.
  connect(_close, &QPushButton::clicked, this, &QDialog::reject);
  fitHeight(this);
}

QStringList LandingContentsDialog::lines() const {
  QStringList out;
  for (auto* label : findChildren<QLabel*>()) {
    // The search reaches into nested widgets, so an assortment row gives two entries, its name and
    // its figures. An open removal question is a child of this dialog too, but its one label is a
    // dialogTitle and is skipped.
    if (label->objectName() == "dialogTitle" || label->text().isEmpty()) continue;
    out << label->text();
  }
  return out;
}

void LandingContentsDialog::finishWith(LandingAction action) {
  // Set before accept() for the same reason as in UnloadDialog::choose().
  _action = action;
  accept();
}

QCoro::Task<> LandingContentsDialog::confirmDelete() {
  // Guards this dialog across the wait below, during which it may be destroyed; after co_await no
  // member may be touched until this pointer has been checked.
  QPointer<LandingContentsDialog> self(this);
  auto* question = new QDialog(this);
  _confirm = question;
  const Frame f = frame(question, i18n::t("forwarding.deleteLandingConfirm", {_title}));
  auto* cancel = textButton(i18n::t("common.cancel"));
  cancel->setObjectName("cancel");
  auto* remove = filledButton(i18n::t("common.delete"));
  remove->setObjectName("delete");
  f.actions->addWidget(cancel);
  f.actions->addWidget(remove);
  connect(cancel, &QPushButton::clicked, question, &QDialog::reject);
  connect(remove, &QPushButton::clicked, question, &QDialog::accept);
  question->adjustSize();
  QPointer<QDialog> asked(question);
  auto waiting = openAndWait(asked);
  const bool yes = co_await std::move(waiting);
  // Closing the question does not delete it, so it is released here, whichever answer was given.
  if (asked) asked->deleteLater();
  if (!self) co_return;
  // Without isVisible() a dialog that was closed while the question stood open would be accepted
  // after the fact and gain an action.
  if (yes && isVisible()) finishWith(LandingAction::remove);
}

}  // namespace ui::workspace::forwarding
