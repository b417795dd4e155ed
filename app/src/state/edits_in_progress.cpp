#include "state/edits_in_progress.h"

#include <algorithm>

namespace app_state {

void EditsInProgress::add(QObject* owner, std::function<void()> commit) {
  std::erase_if(_entries, [](const Entry& entry) { return !entry.owner; });
  _entries.push_back({owner, std::move(commit)});
}

void EditsInProgress::commitAll() {
  std::erase_if(_entries, [](const Entry& entry) { return !entry.owner; });
  // A commit may add or drop entries: the ones here now are called.
  const std::vector<Entry> entries = _entries;
  for (const Entry& entry : entries) {
    if (entry.owner) entry.commit();
  }
}

}  // namespace app_state
