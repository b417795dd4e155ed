#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include "foundation/timer.h"
#include "services/backend/setting_proposals.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ui::shell {
class MessageBars;
}

namespace ui::workspace {

// A setting's value as the operator reads it in the language chosen: "Yes"
// or "No" for a yes/no setting, an option's label for a choice, a decimal
// figure with the language's decimal mark; anything else as it stands.
QString shownValue(const services::ProposedSetting& setting, const std::string& value);

// One pending group: its title, a line per proposal (name, current and
// proposed value with their unit, the description, and the invalid-value
// warning), "Decline" and "Accept".
class ProposalCard : public QFrame {
  Q_OBJECT
 public:
  ProposalCard(const std::vector<services::SettingProposal>& group, bool busy, QWidget* parent = nullptr);
  QString title() const;
  QStringList lines() const;
  QPushButton* acceptButton() const { return _accept; }
  QPushButton* declineButton() const { return _decline; }

 signals:
  void answered(bool accept);

 private:
  QLabel* _title;
  QStringList _lines;
  QPushButton* _accept;
  QPushButton* _decline;
};

// The bar over all groups: the count of waiting groups, "Decline all" and
// "Approve all".
class AnswerAllBar : public QFrame {
  Q_OBJECT
 public:
  AnswerAllBar(const services::SettingProposalSource::Groups& groups, bool busy, QWidget* parent = nullptr);
  QString countText() const;
  QPushButton* approveAllButton() const { return _approve; }
  QPushButton* declineAllButton() const { return _decline; }

 signals:
  void answered(bool accept);

 private:
  QLabel* _count;
  QPushButton* _approve;
  QPushButton* _decline;
};

// The strip above the pages that keeps the setting proposals of support in
// step with the backend (once when first shown, then every 15 s, never two
// syncs at once nor one while an answer runs) and lets the operator answer
// each group or all of them. Takes no room while nothing is pending.
class SettingProposalBanner : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kSyncInterval{15};
  // The most height the cards take: the page under the banner keeps its
  // room, and more cards than fit scroll (one and a half show, so the
  // operator sees there are more).
  static constexpr int kMaxCardsHeight = 136;
  QScrollArea* cardStrip() const { return _scroll; }

  SettingProposalBanner(services::ProposalSyncGate& gate, foundation::TimerFactory& timers,
                        QWidget* parent = nullptr);
  ~SettingProposalBanner() override;

  std::vector<ProposalCard*> cards() const;
  AnswerAllBar* answerAllBar() const { return _bar; }
  // Where the banner's messages go; by default the window's bars.
  void setMessageBars(shell::MessageBars* bars) { _bars = bars; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  QCoro::Task<> refresh();
  QCoro::Task<> answer(std::string cardId, std::vector<std::string> ids, bool accept);
  QCoro::Task<> answerAll(bool accept);
  void message(const QString& text, bool error);

  services::ProposalSyncGate& _gate;
  std::unique_ptr<foundation::Timer> _timer;
  services::SettingProposalSource::Groups _groups;
  std::map<std::string, bool> _busyCards;
  bool _barBusy = false;
  bool _started = false;
  QVBoxLayout* _column;
  // The cards scroll inside a strip of at most kMaxCardsHeight.
  QScrollArea* _scroll;
  QVBoxLayout* _cardColumn;
  QPointer<AnswerAllBar> _bar;
  std::vector<QPointer<ProposalCard>> _cards;
  QPointer<shell::MessageBars> _bars;
};

// The identity of a group's card: the batch id of its first proposal, else
// that proposal's id.
std::string proposalGroupKey(const std::vector<services::SettingProposal>& group);

}  // namespace ui::workspace
