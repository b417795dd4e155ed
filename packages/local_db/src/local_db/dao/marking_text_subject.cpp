/*
 * Stores each published text at once but announces it from a queued call, which stays silent if
 * the subject was closed or destroyed meanwhile.
 */
#include "local_db/dao/marking_text_subject.h"

#include <QPointer>

namespace local_db {

void MarkingTextSubject::publish(OptionalMarkingText text) {
  if (_closed) return;
  _latest = text;
  QPointer<MarkingTextSubject> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, text] {
        if (self && !self->_closed) emit self->published(text);
      },
      Qt::QueuedConnection);
}

void MarkingTextSubject::close() {
  if (_closed) return;
  _closed = true;
  emit closed();
}

}  // namespace local_db
