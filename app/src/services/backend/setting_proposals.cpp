/*
 * Turns the backend client's pending setting proposals into plain values and passes syncs and
 * answers back to the client. UserSettingsProposals converts on each read of groups() and again
 * for each change signal, so it holds no copy of its own. ProposalSyncGate works on the abstract
 * source and decides from a flag and a count whether a sync may start. Both are plain members
 * without a lock, so calls to one gate belong on one thread.
 */
#include "services/backend/setting_proposals.h"

#include "services/backend/setting_proposals_backend.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace services {
namespace {

// Counts an answer while it runs, also when it fails.
struct AnswerCount {
  // A count and not a flag, because answers may overlap: with two running, the first to end takes
  // it from 2 to 1, and syncs stay blocked until it is 0.
  explicit AnswerCount(int& count) : _count(count) { ++_count; }
  ~AnswerCount() { --_count; }
  int& _count;
};

}  // namespace

SettingProposal settingProposalFrom(const quorvane_api::SettingProposal& proposal) {
  ProposedSetting setting{proposal.setting.metadata, proposal.setting.value, {}};
  // Only an enum's options are read: reading them warns when they are not
  // a list of choices.
  if (setting.metadata.type == "enum") setting.options = proposal.setting.enumOptions();
  // Validity is asked of the client's own setting, as the local `setting` has been moved from by
  // then.
  return SettingProposal{proposal.id, proposal.batchId, std::move(setting), proposal.proposedValue,
                         proposal.setting.isValueValid(proposal.proposedValue)};
}

SettingProposalGroups settingProposalGroupsFrom(const quorvane_api::UserSettingsFeature::ProposalGroups& groups) {
  SettingProposalGroups converted;
  converted.reserve(groups.size());
  for (const auto& group : groups) {
    auto& into = converted.emplace_back();
    into.reserve(group.size());
    for (const auto& proposal : group) into.push_back(settingProposalFrom(proposal));
  }
  return converted;
}

UserSettingsProposals::UserSettingsProposals(quorvane_api::UserSettingsFeature& feature, QObject* parent)
    : SettingProposalSource(parent), _feature(feature) {
  connect(&feature, &quorvane_api::UserSettingsFeature::pendingProposalGroupsChanged, this,
          [this](const quorvane_api::UserSettingsFeature::ProposalGroups& groups) {
            emit groupsChanged(settingProposalGroupsFrom(groups));
          });
}

SettingProposalSource::Groups UserSettingsProposals::groups() const {
  return settingProposalGroupsFrom(_feature.pendingProposalGroups());
}
QCoro::Task<int> UserSettingsProposals::sync() { return _feature.syncProposals(); }
QCoro::Task<bool> UserSettingsProposals::accept(std::vector<std::string> ids) {
  return _feature.acceptProposalGroup(std::move(ids));
}
QCoro::Task<> UserSettingsProposals::decline(std::vector<std::string> ids) {
  return _feature.declineProposalGroup(std::move(ids));
}

std::vector<std::string> proposalIds(const std::vector<SettingProposal>& group) {
  std::vector<std::string> ids;
  for (const auto& proposal : group) ids.push_back(proposal.id);
  return ids;
}

QCoro::Task<bool> ProposalSyncGate::syncIfIdle() {
  // No suspension lies between this test and setting the flag, so two calls on one thread cannot
  // both pass.
  if (_syncing || _answering > 0) co_return false;
  _syncing = true;
  // Without the catch, a failing sync would leave `_syncing` set and every later call would be
  // skipped. True is therefore returned for a failed sync too.
  try {
    auto syncing = _source.sync();
    co_await std::move(syncing);
  } catch (...) {
    // The banner keeps showing what the local pending list holds.
  }
  _syncing = false;
  co_return true;
}

QCoro::Task<bool> ProposalSyncGate::accept(std::vector<std::string> proposalIds) {
  // Lives in the coroutine's frame, so the count stays raised while the answer is suspended.
  AnswerCount count(_answering);
  auto accepting = _source.accept(std::move(proposalIds));
  const bool applied = co_await std::move(accepting);
  co_return applied;
}

QCoro::Task<> ProposalSyncGate::decline(std::vector<std::string> proposalIds) {
  AnswerCount count(_answering);
  auto declining = _source.decline(std::move(proposalIds));
  co_await std::move(declining);
}

QCoro::Task<bool> ProposalSyncGate::answerAll(std::vector<std::vector<std::string>> groups, bool accept) {
  // One count spans the whole loop, so no sync can start between two groups.
  AnswerCount count(_answering);
  bool all = true;
  for (auto& ids : groups) {
    if (accept) {
      auto accepting = _source.accept(std::move(ids));
      const bool applied = co_await std::move(accepting);
      // A group that was not applied does not stop the rest: true, false, true answers all three
      // and gives false. An exception does end the loop, leaving later groups unanswered.
      all = all && applied;
    } else {
      auto declining = _source.decline(std::move(ids));
      co_await std::move(declining);
    }
  }
  co_return all;
}

}  // namespace services
