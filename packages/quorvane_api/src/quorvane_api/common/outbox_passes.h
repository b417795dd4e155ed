#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "foundation/timer.h"
#include "quorvane_api/common/stuck_rows.h"

namespace quorvane_api {

// The outbox passes of one client that are running (the drains of the
// markings, control measurements, criteria, machine events, assortment
// groups and forwarding), so that the client's disposal can wait for them
// and no pass starts once it has begun.
//
// A pass holds a Ticket from its first line to its end. The ticket keeps the
// count alive on its own: a pass that ends after the OutboxPasses is gone
// touches nothing freed. Used on one thread (the event loop's).
class OutboxPasses {
  struct State {
    std::size_t running = 0;
    bool closed = false;
    // Called once when the last running pass ends.
    std::function<void()> onIdle;
  };

 public:
  class Ticket {
   public:
    Ticket() = default;
    Ticket(Ticket&& other) noexcept = default;
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() { leave(); }

    // False when the pass must not start (the passes were closed or held).
    explicit operator bool() const { return _admitted; }
    // True once the passes were closed (the client is being disposed of): a
    // running pass ends at its next step instead of starting another upload.
    bool cutOff() const { return _state && _state->closed; }

   private:
    friend class OutboxPasses;
    Ticket(std::shared_ptr<State> state, bool admitted) : _state(std::move(state)), _admitted(admitted) {}
    void leave();

    std::shared_ptr<State> _state;
    bool _admitted = false;
  };

  OutboxPasses() = default;
  OutboxPasses(const OutboxPasses&) = delete;
  OutboxPasses& operator=(const OutboxPasses&) = delete;
  ~OutboxPasses() { close(); }

  // Optional: while it answers true no pass starts and the rows wait (the
  // machine has no session to send them with: it runs on its stored
  // identity).
  std::function<bool()> holdWhile;

  // A ticket for a pass about to start; one that admits nothing once closed
  // or while held.
  Ticket enter();
  // A ticket on `passes` when given; without one the pass is not counted and
  // always admitted (a feature used on its own).
  static Ticket enter(OutboxPasses* passes) { return passes ? passes->enter() : Ticket(nullptr, true); }

  // No pass starts from now on; running ones see cutOff().
  void close() { _state->closed = true; }
  bool isClosed() const { return _state->closed; }
  std::size_t running() const { return _state->running; }

  // The rows the passes keep setting aside (see StuckRows).
  StuckRows& stuckRows() { return _stuckRows; }
  // The stuck rows of `passes`, none without them.
  static StuckRows* stuckRowsOf(OutboxPasses* passes) { return passes ? &passes->_stuckRows : nullptr; }

  // Waits until no pass runs, at most `bound` on a timer of `timers`; true
  // when none runs any more.
  QCoro::Task<bool> settle(std::chrono::milliseconds bound, foundation::TimerFactory& timers);

 private:
  std::shared_ptr<State> _state = std::make_shared<State>();
  StuckRows _stuckRows;
};

}  // namespace quorvane_api
