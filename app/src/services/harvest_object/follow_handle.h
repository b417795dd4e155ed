#pragma once

#include <memory>

#include <QObject>

namespace services {

// A follow's handle: the connections of a follow are made in it, so that
// they end with it; it may own the stream it listens to.
class FollowHandle : public QObject {
 public:
  explicit FollowHandle(std::unique_ptr<QObject> owned = nullptr) : _owned(std::move(owned)) {}
  ~FollowHandle() override {
    // The connections go with this object; the stream after them.
    _owned.reset();
  }

 private:
  std::unique_ptr<QObject> _owned;
};

}  // namespace services
