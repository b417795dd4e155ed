#pragma once

#include <string>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "services/backend/setting_proposal_values.h"

namespace quorvane_api {
class UserSettingsFeature;
}

namespace services {

// What the setting-proposal banner uses of the user settings: the pending
// groups as a holder (groups() with groupsChanged), the sync with the
// backend and the answers.
class SettingProposalSource : public QObject {
  Q_OBJECT

 public:
  using Groups = SettingProposalGroups;
  using QObject::QObject;

  virtual Groups groups() const = 0;
  virtual QCoro::Task<int> sync() = 0;
  // True when the whole group was applied.
  virtual QCoro::Task<bool> accept(std::vector<std::string> proposalIds) = 0;
  virtual QCoro::Task<> decline(std::vector<std::string> proposalIds) = 0;

 signals:
  void groupsChanged(const services::SettingProposalGroups& groups);
};

// The source over the backend client's user settings.
class UserSettingsProposals final : public SettingProposalSource {
 public:
  explicit UserSettingsProposals(quorvane_api::UserSettingsFeature& feature, QObject* parent = nullptr);
  Groups groups() const override;
  QCoro::Task<int> sync() override;
  QCoro::Task<bool> accept(std::vector<std::string> ids) override;
  QCoro::Task<> decline(std::vector<std::string> ids) override;

 private:
  quorvane_api::UserSettingsFeature& _feature;
};

// Keeps the pending proposals in step and answers them, so that a sync
// never overlaps another sync or an answer: a sync asked for while one runs,
// or while an answer runs, is skipped (the next one catches up).
class ProposalSyncGate {
 public:
  explicit ProposalSyncGate(SettingProposalSource& source) : _source(source) {}

  // Runs one sync unless one or an answer is under way; false when skipped.
  // Failures of the sync are swallowed.
  QCoro::Task<bool> syncIfIdle();
  // The answers, counted while they run; failures reach the caller.
  QCoro::Task<bool> accept(std::vector<std::string> proposalIds);
  QCoro::Task<> decline(std::vector<std::string> proposalIds);
  // Accepts or declines each group in order; true when every accept
  // answered true (always true for declines).
  QCoro::Task<bool> answerAll(std::vector<std::vector<std::string>> groups, bool accept);

  bool syncing() const { return _syncing; }
  int answering() const { return _answering; }
  SettingProposalSource& source() { return _source; }

 private:
  SettingProposalSource& _source;
  bool _syncing = false;
  int _answering = 0;
};

// The proposal ids of a group, in order.
std::vector<std::string> proposalIds(const std::vector<SettingProposal>& group);

}  // namespace services
