#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QObject>
#include <QString>

#include "local_db/app_database.h"

namespace quorvane_api {

// The signals of a WatchStream (a template cannot declare them).
class WatchStreamBase : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  // A new value is in value().
  void changed();
  // The query, or turning its result into the feature's model, failed; the
  // previous value stays.
  void failed(const QString& message);
};

// A watched local query handed out by a feature with each result turned
// into the feature's model: a replaying stream (a new listener reads value()
// first, then follows changed()). It owns the query and ends with it.
template <typename T>
class WatchStream final : public WatchStreamBase {
 public:
  template <typename From>
  WatchStream(std::unique_ptr<local_db::QueryWatch<From>> source, std::function<T(const From&)> map)
      : _source(std::move(source)) {
    auto* query = static_cast<local_db::QueryWatch<From>*>(_source.get());
    auto deliver = [this, query, map = std::move(map)] {
      if (!query->value()) return;
      try {
        _value = map(*query->value());
      } catch (const std::exception& e) {
        emit failed(QString::fromStdString(e.what()));
        return;
      }
      emit changed();
    };
    connect(query, &local_db::QueryWatchBase::changed, this, deliver);
    connect(query, &local_db::QueryWatchBase::failed, this, &WatchStreamBase::failed);
    if (query->hasValue()) deliver();
  }

  // The latest value; empty until the first result has arrived.
  const std::optional<T>& value() const { return _value; }

 private:
  std::unique_ptr<local_db::QueryWatchBase> _source;
  std::optional<T> _value;
};

}  // namespace quorvane_api
