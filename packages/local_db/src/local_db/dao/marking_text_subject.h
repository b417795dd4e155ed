#pragma once

#include <optional>
#include <string>

#include <QObject>

#include "shared_kernel/marking.h"

namespace local_db {

// The pair of texts to be printed next, or none.
using OptionalMarkingText = std::optional<shared_kernel::MarkingText>;

// A replaying stream of the marking text: it starts without a value, hands
// its latest value (a text pair, or none) to every new listener through
// latest(), and announces each published value after the publishing call
// has returned. closed() ends the stream; nothing is published afterwards.
class MarkingTextSubject : public QObject {
  Q_OBJECT

 public:
  // Whether anything has been published yet.
  bool hasValue() const { return _latest.has_value(); }
  // The latest published value (empty before the first publish).
  const std::optional<OptionalMarkingText>& latest() const { return _latest; }
  bool isClosed() const { return _closed; }

  void publish(OptionalMarkingText text);
  void close();

 signals:
  void published(const local_db::OptionalMarkingText& text);
  void closed();

 private:
  std::optional<OptionalMarkingText> _latest;
  bool _closed = false;
};

}  // namespace local_db
