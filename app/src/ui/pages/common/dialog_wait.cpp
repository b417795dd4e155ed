#include "ui/pages/common/dialog_wait.h"

#include <QCoreApplication>
#include <QDialog>

#include "foundation/async.h"

namespace ui {

QCoro::Task<> openAndWait(QDialog* dialog) {
  auto answered = foundation::Pending<void>::make();
  const auto answer = [answered] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [answered] { answered->complete(); }, Qt::QueuedConnection);
  };
  QObject::connect(dialog, &QDialog::finished, dialog, answer);
  QObject::connect(dialog, &QObject::destroyed, answer);
  dialog->open();
  auto answering = answered->consume();
  co_await std::move(answering);
}

}  // namespace ui
