#pragma once

#include <functional>
#include <map>
#include <string>

namespace quorvane_api {

// Rows of the outboxes that the backend keeps answering with a server
// failure while it takes the others: a value its procedures fail on, for
// instance. Counted in memory for the run, by what the passes met (not by
// time): after kPasses passes that set a row aside while they sent other
// rows, the row is told once (onStuck); when the backend takes it at last,
// a row told is told as taken (onTaken).
class StuckRows {
 public:
  // A row as the operator is told of it.
  struct Row {
    // Which outbox: "criteria", "marking", "measurement", "event", "landing",
    // "load", "drop", "release", "claim" or "assortmentGroups".
    std::string outbox;
    std::string id;
    // How the operator knows the record (the marking's text, the id, …).
    std::string label;
  };

  static constexpr int kPasses = 3;

  std::function<void(const Row&)> onStuck;
  std::function<void(const Row&)> onTaken;

  // A pass set `row` aside while it sent other rows.
  void heldWhileOthersWent(const Row& row);
  // The backend took the row of `outbox` with `id`.
  void taken(const std::string& outbox, const std::string& id);
  // How many passes held the row so far (0 once it was taken).
  int passesHeld(const std::string& outbox, const std::string& id) const;

 private:
  struct Count {
    Row row;
    int passes = 0;
  };
  static std::string keyOf(const std::string& outbox, const std::string& id) { return outbox + '\n' + id; }

  std::map<std::string, Count> _held;
};

}  // namespace quorvane_api
