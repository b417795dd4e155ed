#pragma once

#include <utility>

#include <QObject>

namespace services {

// Follows a value holder (a `current()` getter plus a `changed(value)`
// signal): `listener` gets the latest value at once and then every later
// one, for as long as `context` lives.
template <typename Holder, typename Listener>
QMetaObject::Connection follow(Holder& holder, QObject* context, Listener listener) {
  listener(holder.current());
  return QObject::connect(&holder, &Holder::changed, context, std::move(listener));
}

}  // namespace services
