/*
 * Keeps log events in memory for tests. The logger built here owns an output that appends each
 * event to a vector, and the LogCapture holds the same vector to count and print from.
 */
#include "testing/log_capture.h"

namespace testing_support {
namespace {

class MemoryOutput : public foundation::LogOutput {
 public:
  explicit MemoryOutput(std::shared_ptr<std::vector<LogCapture::Entry>> entries) : _entries(std::move(entries)) {}
  void output(const foundation::LogEvent& event) override {
    // An event without an error is stored with an empty error text.
    _entries->push_back({event.level, event.message, event.error.value_or("")});
  }

 private:
  std::shared_ptr<std::vector<LogCapture::Entry>> _entries;
};

}  // namespace

// The vector has to exist before the logger, whose output takes a second owning pointer to it.
LogCapture::LogCapture()
    : _entries(std::make_shared<std::vector<Entry>>()),
      _logger(std::make_unique<foundation::Logger>(std::make_unique<MemoryOutput>(_entries))) {}

int LogCapture::count(std::string_view text) const {
  int n = 0;
  // An empty `text` matches each message.
  for (const auto& e : *_entries) n += e.message.find(text) != std::string::npos ? 1 : 0;
  return n;
}

int LogCapture::count(foundation::Level level, std::string_view text) const {
  int n = 0;
  for (const auto& e : *_entries) n += (e.level == level && e.message.find(text) != std::string::npos) ? 1 : 0;
  return n;
}

std::string LogCapture::dump() const {
  std::string text;
  for (const auto& e : *_entries) text += std::string(foundation::levelName(e.level)) + ": " + e.message + "\n";
  return text;
}

}  // namespace testing_support
