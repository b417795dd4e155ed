#pragma once

// What the map card holds for its forwarding rows: the landing draft being
// drawn, the load review before an unload and the review's pending answer.
// One per card; the card's flows (MapForwarding) open and close them and
// build their layers and bars from the signals. At most one draft and one
// review exist at a time.

#include <memory>
#include <optional>

#include <QObject>

#include "foundation/async.h"
#include "services/forwarding/forwarding_values.h"
#include "services/forwarding/load_review.h"

namespace ui::workspace::forwarding {

class LandingDraft;

class MapForwardingState : public QObject {
  Q_OBJECT

 public:
  explicit MapForwardingState(QObject* parent = nullptr);
  // Releases what is open (see release()).
  ~MapForwardingState() override;

  // ---- drawing
  LandingDraft* draft() const { return _draft.get(); }
  // Disposes an open draft, then opens a new one for `landing` (none: a new
  // landing).
  LandingDraft& openDraft(std::optional<services::Landing> landing);
  // Tells the listeners there is no draft, then disposes it.
  void closeDraft();

  // ---- review before an unload
  services::LoadReview* review() const { return _review.get(); }
  // The open review, kept alive by the caller while it works on it.
  std::shared_ptr<services::LoadReview> sharedReview() const { return _review; }
  // A review with at least one pile ends an open one with false, opens and
  // gives its pending answer. Otherwise the answer is true at once and
  // nothing opens.
  std::shared_ptr<foundation::Pending<bool>> openReview(std::unique_ptr<services::LoadReview> review);
  // Nothing without an open review; otherwise tells the listeners it is
  // closed, disposes it and completes its answer with `result`.
  void endReview(bool result);

  // Disposes the draft and the review, then answers a pending review false.
  void release();

 signals:
  void draftChanged(bool open);
  void reviewChanged(bool open);

 private:
  std::unique_ptr<LandingDraft> _draft;
  std::shared_ptr<services::LoadReview> _review;
  std::shared_ptr<foundation::Pending<bool>> _answer;
};

}  // namespace ui::workspace::forwarding
