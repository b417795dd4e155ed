#pragma once

#include <memory>
#include <utility>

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

// Follows a watch stream or query watch (value() and changed()): `listener`
// gets map(value) now when there is a value, and again at each change, for
// as long as the returned handle lives.
template <typename Stream, typename Listener, typename Map>
std::unique_ptr<QObject> followStream(std::unique_ptr<Stream> stream, Listener listener, Map map) {
  Stream* raw = stream.get();
  auto handle = std::make_unique<FollowHandle>(std::move(stream));
  auto deliver = [raw, listener = std::move(listener), map = std::move(map)] {
    if (raw->value()) listener(map(*raw->value()));
  };
  QObject::connect(raw, &Stream::changed, handle.get(), deliver);
  deliver();
  return handle;
}

}  // namespace services
