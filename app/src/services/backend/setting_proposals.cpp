#include "services/backend/setting_proposals.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace services {
namespace {

// Counts an answer while it runs, also when it fails.
struct AnswerCount {
  explicit AnswerCount(int& count) : _count(count) { ++_count; }
  ~AnswerCount() { --_count; }
  int& _count;
};

}  // namespace

UserSettingsProposals::UserSettingsProposals(quorvane_api::UserSettingsFeature& feature, QObject* parent)
    : SettingProposalSource(parent), _feature(feature) {
  connect(&feature, &quorvane_api::UserSettingsFeature::pendingProposalGroupsChanged, this,
          &SettingProposalSource::groupsChanged);
}

std::vector<std::string> proposalIds(const std::vector<quorvane_api::SettingProposal>& group) {
  std::vector<std::string> ids;
  for (const auto& proposal : group) ids.push_back(proposal.id);
  return ids;
}

QCoro::Task<bool> ProposalSyncGate::syncIfIdle() {
  if (_syncing || _answering > 0) co_return false;
  _syncing = true;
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
  AnswerCount count(_answering);
  bool all = true;
  for (auto& ids : groups) {
    if (accept) {
      auto accepting = _source.accept(std::move(ids));
      const bool applied = co_await std::move(accepting);
      all = all && applied;
    } else {
      auto declining = _source.decline(std::move(ids));
      co_await std::move(declining);
    }
  }
  co_return all;
}

}  // namespace services
