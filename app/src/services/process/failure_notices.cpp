/*
 * Records notice ids and signals when one is told or withdrawn, and separately tests whether a
 * folder can be written. Ids are never taken off the lists, so a withdrawn notice cannot be told
 * again. The lists are updated before each signal, so a handler that queries them sees the new
 * state.
 */
#include "services/process/failure_notices.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "foundation/logger.h"
#include "program/program.h"

namespace services {

namespace {

bool holds(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

void FailureNotices::tell(const std::string& textId, Life life) {
  if (holds(_told, textId)) return;
  _told.push_back(textId);
  if (life == Life::lasting) _lasting.push_back(textId);
  foundation::logger().w("notice: " + textId);
  emit told(textId);
}

void FailureNotices::tell(const std::string& noticeId, Wording wording, Life life) {
  // Without this check, telling an id again would replace the wording of the notice already told.
  if (holds(_told, noticeId)) return;
  // Stored before the id is told, so a handler of `told` can already get the text from
  // `wordingOf`.
  _wordings[noticeId] = std::move(wording);
  tell(noticeId, life);
}

FailureNotices::Wording FailureNotices::wordingOf(const std::string& noticeId) const {
  const auto at = _wordings.find(noticeId);
  return at == _wordings.end() ? Wording{.textId = noticeId, .args = {}} : at->second;
}

void FailureNotices::withdraw(const std::string& textId) {
  if (!holds(_told, textId) || holds(_withdrawn, textId)) return;
  _withdrawn.push_back(textId);
  foundation::logger().i("notice withdrawn: " + textId);
  emit withdrawn(textId);
}

bool FailureNotices::isLasting(const std::string& textId) const { return holds(_lasting, textId); }

bool FailureNotices::isWithdrawn(const std::string& textId) const { return holds(_withdrawn, textId); }

bool folderCanBeWritten(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path at = folder.empty() ? fs::path(".") : folder;
  // The nearest part of the path that exists (the rest would be made).
  while (!fs::exists(at, error)) {
    // The root is its own parent, so without this stop the loop would not end there.
    if (!at.has_relative_path() || at.parent_path() == at) return false;
    // For /data/logs/today with only /data present, two steps up end at /data, which is then
    // tested.
    at = at.parent_path();
  }
  // Making a file in a folder takes both write and search permission on it.
  return fs::is_directory(at, error) && ::access(at.c_str(), W_OK | X_OK) == 0;
}

FailureNotices& failureNotices(program::Program& program) {
  return program.once<FailureNotices>([] { return std::make_unique<FailureNotices>(); });
}

}  // namespace services
