#pragma once

#include <functional>
#include <vector>

#include <QPointer>

namespace app_state {

// Texts the operator has typed that the state does not hold yet: a marking
// field that commits when it loses the focus, while it still has it. What
// acts on what the operator sees (the print keys) commits them first, so
// that it acts on what is on the screen. Lives on the store's thread.
class EditsInProgress {
 public:
  // `commit` dispatches what `owner` holds uncommitted (and nothing when it
  // holds nothing); it is called for as long as `owner` lives.
  void add(QObject* owner, std::function<void()> commit);
  // Calls every living owner's commit, in the order they were added.
  void commitAll();

 private:
  struct Entry {
    QPointer<QObject> owner;
    std::function<void()> commit;
  };
  std::vector<Entry> _entries;
};

}  // namespace app_state
