/*
 * Shows pending setting proposals as cards and sends the operator's answers to the sync gate.
 * Groups come in through the source's groupsChanged signal and are kept in one copy, from which
 * render() rebuilds the bar and the cards. A click leaves a card or the bar as an answered signal,
 * which starts a detached coroutine: it sets a busy flag, redraws, awaits the gate, shows a
 * message, clears the flag, redraws and syncs again. The busy flags live in the banner and not in
 * the widgets, so they outlast a redraw that happens while an answer is under way.
 */
#include "ui/workspace/dialogs/setting_proposal_banner.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "i18n/texts.h"
#include "settings/printer_setting_texts.h"
#include "shared_kernel/plain_number.h"
#include "shared_theme/app_theme.h"
#include "ui/shell/shell_style.h"
#include "ui/shell/widgets/message_bars.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace ui::workspace {

using services::SettingProposal;

// Whatever cannot be read as its type falls through to the raw text at the end: " TRUE " gives the
// text for yes, while "1" for a bool, a double that does not parse or an enum value without a
// matching option is shown as it came.
QString shownValue(const services::ProposedSetting& setting, const std::string& value) {
  const std::string& type = setting.metadata.type;
  if (type == "bool") {
    const QString text = QString::fromStdString(value).trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return i18n::t("settingProposal.yes");
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return i18n::t("settingProposal.no");
  } else if (type == "double") {
    if (auto number = shared_kernel::parsePlainNumber<double>(value)) return i18n::Arg(*number).text();
  } else if (type == "enum") {
    // Options are matched on the exact stored value, with no trimming or case folding as for bool.
    for (const auto& option : setting.options) {
      if (option.value == value) return QString::fromStdString(option.label);
    }
  }
  return QString::fromStdString(value);
}

// An empty group gives an empty key, since front() needs at least one proposal. The key stays the
// same across redraws, which is what lets a busy flag find its card again.
std::string proposalGroupKey(const std::vector<SettingProposal>& group) {
  if (group.empty()) return {};
  return group.front().batchId.value_or(group.front().id);
}

namespace {

// One invalid proposal makes the whole group invalid, because a group is accepted or declined as
// one. An empty group counts as valid.
bool allValid(const std::vector<SettingProposal>& group) {
  for (const auto& p : group) {
    if (!p.proposedValueValid) return false;
  }
  return true;
}

// "0.2" with "mm" gives "0.2 mm"; with an empty unit the value stays as it is, without a trailing
// space.
QString withUnit(const QString& value, const QString& unit) {
  QString text = value;
  if (!unit.isEmpty()) text += QLatin1Char(' ') + unit;
  return text;
}

// A setting's name, description and unit as the operator reads them: the
// printer's own settings in the program's language, any other as the
// backend describes it.
struct SettingTexts {
  QString name;
  QString description;
  QString unit;
};

// The translation is looked up at the time of the call, so the texts follow a language change only
// when the card is built anew. A setting of the printer that has no unit text of its own takes the
// unit from the metadata.
SettingTexts settingTexts(const shared_kernel::ApplicationSettingMetadata& meta) {
  if (const auto* own = app_settings::printerSettingTexts(meta.path)) {
    return {i18n::t(own->name), i18n::t(own->description),
            own->unit ? i18n::t(own->unit) : QString::fromStdString(meta.unit)};
  }
  return {QString::fromStdString(meta.name), QString::fromStdString(meta.description),
          QString::fromStdString(meta.unit)};
}

QLabel* smallLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(shared_theme::scaledFont(label->font(), 0.85));
  label->setWordWrap(true);
  return label;
}

// The background fill must be switched on for the Window colour to be painted on a child widget.
// The labels inside inherit WindowText from this palette unless they set their own.
void paintContainer(QFrame* frame) {
  frame->setAutoFillBackground(true);
  const auto colors = shell::ShellColors::current();
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, colors.primaryContainer);
  palette.setColor(QPalette::WindowText, colors.onPrimaryContainer);
  frame->setPalette(palette);
}

}  // namespace

// The card only reports the answer through answered(); it keeps no ids and does not call the gate.
// Its texts and button states are fixed here, so a change to either needs a new card.
ProposalCard::ProposalCard(const std::vector<SettingProposal>& group, bool busy, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("proposalCard"));
  paintContainer(this);
  const auto colors = shell::ShellColors::current();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 8, 8);
  auto* icon = new QLabel(this);
  icon->setPixmap(shell::shellIcon(shell::IconKind::settings, colors.onPrimaryContainer).pixmap(24, 24));
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addSpacing(12);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  _title = new QLabel(group.size() == 1 ? i18n::t("settingProposal.title")
                                        : i18n::tn("settingProposal.titleMany", static_cast<qint64>(group.size())),
                      this);
  QFont bold = _title->font();
  bold.setBold(true);
  _title->setFont(bold);
  texts->addWidget(_title);
  for (const auto& p : group) {
    const auto& meta = p.setting.metadata;
    // A setting without a stored value is shown with its default as the current one: with value
    // "", default "0.2" and proposed "0.3", the line goes from 0.2 to 0.3.
    const std::string current = p.setting.value.empty() ? meta.defaultValue : p.setting.value;
    const SettingTexts shown = settingTexts(meta);
    const QString line = i18n::t("settingProposal.body", {shown.name, withUnit(shownValue(p.setting, current), shown.unit),
                                                          withUnit(shownValue(p.setting, p.proposedValue), shown.unit)});
    // lines() gives the body lines and the invalid-value warnings in the order shown; descriptions
    // are not among them.
    _lines.push_back(line);
    auto* label = new QLabel(line, this);
    label->setWordWrap(true);
    texts->addWidget(label);
    if (!shown.description.isEmpty()) {
      auto* description = smallLabel(shown.description, this);
      description->setObjectName(QStringLiteral("settingDescription"));
      texts->addWidget(description);
    }
    if (!p.proposedValueValid) {
      auto* invalid = smallLabel(i18n::t("settingProposal.invalid"), this);
      invalid->setObjectName(QStringLiteral("invalid"));
      // The label's own palette overrides the text colour it would inherit from the card.
      QPalette palette = invalid->palette();
      palette.setColor(QPalette::WindowText, colors.error);
      invalid->setPalette(palette);
      _lines.push_back(invalid->text());
      texts->addWidget(invalid);
    }
  }
  row->addLayout(texts, 1);
  _decline = new QPushButton(i18n::t("settingProposal.decline"), this);
  _decline->setObjectName(QStringLiteral("decline"));
  _decline->setFlat(true);
  _decline->setEnabled(!busy);
  _accept = new QPushButton(i18n::t("settingProposal.accept"), this);
  _accept->setObjectName(QStringLiteral("accept"));
  _accept->setDefault(true);
  // An invalid value blocks only accepting; the group can still be declined, so it does not have
  // to stay pending.
  _accept->setEnabled(!busy && allValid(group));
  row->addWidget(_decline, 0, Qt::AlignVCenter);
  row->addWidget(_accept, 0, Qt::AlignVCenter);
  connect(_decline, &QPushButton::clicked, this, [this] { emit answered(false); });
  connect(_accept, &QPushButton::clicked, this, [this] { emit answered(true); });
}

QString ProposalCard::title() const { return _title->text(); }
QStringList ProposalCard::lines() const { return _lines; }

// The count is of groups, not of proposals: two groups with three proposals each count as 2.
AnswerAllBar::AnswerAllBar(const services::SettingProposalSource::Groups& groups, bool busy, QWidget* parent)
    : QFrame(parent) {
  setObjectName(QStringLiteral("answerAllBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 4, 8, 4);
  _count = smallLabel(i18n::tn("settingProposal.waitingCount", static_cast<qint64>(groups.size())), this);
  QPalette palette = _count->palette();
  palette.setColor(QPalette::WindowText, shell::ShellColors::current().muted);
  _count->setPalette(palette);
  row->addWidget(_count, 1);
  // A single invalid proposal in any group disables approving all of them, while declining all
  // stays possible.
  bool valid = true;
  for (const auto& group : groups) valid = valid && allValid(group);
  _decline = new QPushButton(i18n::t("settingProposal.declineAll"), this);
  _decline->setObjectName(QStringLiteral("declineAll"));
  _decline->setFlat(true);
  _decline->setEnabled(!busy);
  _approve = new QPushButton(i18n::t("settingProposal.acceptAll"), this);
  _approve->setObjectName(QStringLiteral("approveAll"));
  _approve->setEnabled(!busy && valid);
  row->addWidget(_decline);
  row->addWidget(_approve);
  connect(_decline, &QPushButton::clicked, this, [this] { emit answered(false); });
  connect(_approve, &QPushButton::clicked, this, [this] { emit answered(true); });
}

QString AnswerAllBar::countText() const { return _count->text(); }

// The timer is only created here; it starts with the first show.
SettingProposalBanner::SettingProposalBanner(services::ProposalSyncGate& gate, foundation::TimerFactory& timers,
                                             QWidget* parent)
    : QWidget(parent), _gate(gate), _timer(timers.createTimer()), _column(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("settingProposalBanner"));
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(1);
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("proposalCards"));
  // The strip takes the width of the scroll area, so the wrapped card texts fit without a
  // horizontal scroll bar.
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* strip = new QWidget(_scroll);
  _cardColumn = new QVBoxLayout(strip);
  _cardColumn->setContentsMargins(0, 0, 0, 0);
  _cardColumn->setSpacing(1);
  _scroll->setWidget(strip);
  _scroll->hide();
  _column->addWidget(_scroll);
  // Groups already pending are taken over here, since the signal tells only of later changes.
  _groups = gate.source().groups();
  connect(&gate.source(), &services::SettingProposalSource::groupsChanged, this,
          [this](const services::SettingProposalSource::Groups& groups) {
            _groups = groups;
            render();
          });
  connect(_timer.get(), &foundation::Timer::timeout, this,
          [this] { foundation::startDetached(refresh(), "SettingProposalBanner: sync"); });
  // Cards and bar hold finished texts, so a change of language rebuilds them.
  i18n::relabelOnLanguageChange(this, [this] { render(); });
}

SettingProposalBanner::~SettingProposalBanner() = default;

// The flag keeps a later hide and show from restarting the interval and starting an extra sync.
// The first sync is started by hand because the timer first fires after a whole interval.
void SettingProposalBanner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_started) return;
  _started = true;
  _timer->start(kSyncInterval);
  foundation::startDetached(refresh(), "SettingProposalBanner: sync");
}

// The pointers are good only until the next render(), which schedules these cards for deletion.
std::vector<ProposalCard*> SettingProposalBanner::cards() const {
  std::vector<ProposalCard*> cards;
  for (const auto& card : _cards) {
    if (card) cards.push_back(card);
  }
  return cards;
}

// Draws from _groups, _busyCards and _barBusy alone, so a caller changes those first and then
// calls this. Hiding the old widgets at once takes them out of the layout before they are deleted.
void SettingProposalBanner::render() {
  // The old widgets may be the sender of the click being handled: they go
  // on a later turn.
  if (_bar) {
    _bar->hide();
    _bar->deleteLater();
  }
  for (auto& card : _cards) {
    if (!card) continue;
    card->hide();
    card->deleteLater();
  }
  _cards.clear();
  if (_groups.size() >= 2) {
    // Index 0 places the bar above the scroll area, which the constructor added to the same
    // column.
    _bar = new AnswerAllBar(_groups, _barBusy, this);
    connect(_bar, &AnswerAllBar::answered, this,
            [this](bool accept) { foundation::startDetached(answerAll(accept), "SettingProposalBanner: answer"); });
    _column->insertWidget(0, _bar);
  }
  QWidget* strip = _scroll->widget();
  for (const auto& group : _groups) {
    const std::string key = proposalGroupKey(group);
    // Looking up a key not yet in the map adds it as false, so a new group starts with its buttons
    // enabled.
    auto* card = new ProposalCard(group, _busyCards[key], strip);
    // The key and ids are copied into the lambda, as the loop's group is gone when the click
    // comes.
    connect(card, &ProposalCard::answered, this, [this, key, ids = services::proposalIds(group)](bool accept) {
      foundation::startDetached(answer(key, ids, accept), "SettingProposalBanner: answer");
    });
    _cardColumn->addWidget(card);
    _cards.emplace_back(card);
  }
  // As high as the cards, up to the bound; the rest scrolls.
  int wanted = 0;
  // Two cards of 90 with spacing 1 want 182 and are held at 136, the rest scrolling; one card of
  // 60 gets 61.
  for (const auto& card : _cards) wanted += card->sizeHint().height() + _cardColumn->spacing();
  _scroll->setFixedHeight(std::min(wanted, kMaxCardsHeight));
  _scroll->setVisible(!_cards.empty());
}

// No result is read here: changed groups come back through groupsChanged, which redraws.
QCoro::Task<> SettingProposalBanner::refresh() {
  QPointer<SettingProposalBanner> self(this);
  auto syncing = _gate.syncIfIdle();
  co_await std::move(syncing);
}

// Bars set with setMessageBars() come first while they live, else those found for this widget;
// with neither, the message is dropped.
void SettingProposalBanner::message(const QString& text, bool error) {
  shell::MessageBars* bars = _bars ? _bars.data() : shell::MessageBars::of(this);
  if (bars) bars->show({text, error ? shell::MessageKind::error : shell::MessageKind::info});
}

// The parameters are taken by value because render() discards the clicked card, and with it the
// lambda holding the originals, while this coroutine is still waiting.
QCoro::Task<> SettingProposalBanner::answer(std::string cardId, std::vector<std::string> ids, bool accept) {
  QPointer<SettingProposalBanner> self(this);
  services::ProposalSyncGate& gate = _gate;
  // Set before render(), so that the new card has both buttons disabled and a second click cannot
  // answer the group again.
  _busyCards[cardId] = true;
  render();
  try {
    if (accept) {
      auto accepting = gate.accept(ids);
      const bool applied = co_await std::move(accepting);
      // The banner may have been destroyed during the wait; from here on members may be touched
      // only while self is set.
      if (!self) co_return;
      message(applied ? i18n::t("settingProposal.accepted") : i18n::t("settingProposal.invalid"), !applied);
    } else {
      auto declining = gate.decline(ids);
      co_await std::move(declining);
      if (!self) co_return;
      message(i18n::t("settingProposal.declined"), false);
    }
  } catch (...) {
    // The card is freed for another try if the banner still lives; the exception goes on to the
    // caller either way.
    if (self) {
      _busyCards.erase(cardId);
      render();
    }
    throw;
  }
  _busyCards.erase(cardId);
  render();
  auto refreshing = refresh();
  co_await std::move(refreshing);
}

QCoro::Task<> SettingProposalBanner::answerAll(bool accept) {
  QPointer<SettingProposalBanner> self(this);
  services::ProposalSyncGate& gate = _gate;
  std::vector<std::vector<std::string>> groups;
  // The ids are gathered before the wait, since groupsChanged may replace _groups during it. The
  // answer thus covers the groups that were pending at the click, not ones that arrive later.
  for (const auto& group : _groups) groups.push_back(services::proposalIds(group));
  _barBusy = true;
  render();
  bool all = true;
  try {
    auto answering = gate.answerAll(std::move(groups), accept);
    all = co_await std::move(answering);
  } catch (...) {
    if (self) {
      _barBusy = false;
      render();
    }
    throw;
  }
  if (!self) co_return;
  // "Change applied" only when every group was applied.
  if (!accept) {
    message(i18n::t("settingProposal.declined"), false);
  } else {
    message(all ? i18n::t("settingProposal.accepted") : i18n::t("settingProposal.invalid"), !all);
  }
  // Cleared before the redraw, so that a bar still needed for remaining groups comes back enabled.
  _barBusy = false;
  render();
  auto refreshing = refresh();
  co_await std::move(refreshing);
}

}  // namespace ui::workspace
