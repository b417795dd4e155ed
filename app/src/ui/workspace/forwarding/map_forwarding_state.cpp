/*
 * Holds the one open draft and the one open review, and tells listeners by signal when either
 * opens or closes. Closing moves the object out of its member first, so a listener that asks
 * during the signal finds none, yet the object itself is released only after the signal has
 * returned.
 */
#include "ui/workspace/forwarding/map_forwarding_state.h"

#include <utility>

#include "ui/workspace/forwarding/landing_layers.h"

namespace ui::workspace::forwarding {

MapForwardingState::MapForwardingState(QObject* parent) : QObject(parent) {}

MapForwardingState::~MapForwardingState() { release(); }

LandingDraft& MapForwardingState::openDraft(std::optional<services::Landing> landing) {
  closeDraft();
  _draft = std::make_unique<LandingDraft>(std::move(landing));
  emit draftChanged(true);
  return *_draft;
}

void MapForwardingState::closeDraft() {
  if (!_draft) return;
  auto closed = std::move(_draft);
  emit draftChanged(false);
  closed.reset();
}

std::shared_ptr<foundation::Pending<bool>> MapForwardingState::openReview(
    std::unique_ptr<services::LoadReview> review) {
  auto answer = foundation::Pending<bool>::make();
  if (!review || review->piles().empty()) {
    answer->complete(true);
    return answer;
  }
  endReview(false);
  _review = std::move(review);
  _answer = answer;
  emit reviewChanged(true);
  return answer;
}

void MapForwardingState::endReview(bool result) {
  if (!_review) return;
  auto review = std::move(_review);
  // The answer leaves its member before the signal, so a nested endReview() does nothing and the
  // answer is completed once.
  auto answer = std::exchange(_answer, nullptr);
  emit reviewChanged(false);
  review.reset();
  if (answer) answer->complete(result);
}

void MapForwardingState::release() {
  closeDraft();
  endReview(false);
}

}  // namespace ui::workspace::forwarding
