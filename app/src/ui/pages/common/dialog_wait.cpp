#include "ui/pages/common/dialog_wait.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>

#include <memory>

#include "foundation/async.h"

namespace ui {

namespace {

// Covers a window while a dialog over it is open; a press on it rejects the
// dialog.
class TapOutsideBarrier : public QWidget {
 public:
  TapOutsideBarrier(QWidget* window, QDialog* dialog) : QWidget(window), _dialog(dialog) {
    setObjectName(QStringLiteral("dialogBarrier"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    window->installEventFilter(this);
    raise();
    show();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
  }
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    if (_dialog) _dialog->reject();
  }

 private:
  QPointer<QDialog> _dialog;
};

// Completed when the dialog finishes or goes, from the event loop.
std::shared_ptr<foundation::Pending<void>> closedSignal(QDialog* dialog) {
  auto answered = foundation::Pending<void>::make();
  const auto answer = [answered] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [answered] { answered->complete(); }, Qt::QueuedConnection);
  };
  QObject::connect(dialog, &QDialog::finished, dialog, answer);
  QObject::connect(dialog, &QObject::destroyed, answer);
  return answered;
}

}  // namespace

QCoro::Task<> openAndWait(QDialog* dialog) {
  auto closed = closedSignal(dialog);
  dialog->open();
  auto closing = closed->consume();
  co_await std::move(closing);
}

QCoro::Task<> openAndWaitDismissible(QDialog* dialog) {
  QPointer<QWidget> barrier;
  if (QWidget* parent = dialog->parentWidget()) barrier = new TapOutsideBarrier(parent->window(), dialog);
  auto closed = closedSignal(dialog);
  // Not modal: the barrier, not the window system, keeps the page from
  // presses, so that a press outside the dialog reaches the barrier.
  dialog->setWindowModality(Qt::NonModal);
  dialog->show();
  dialog->activateWindow();
  auto closing = closed->consume();
  co_await std::move(closing);
  delete barrier.data();
}

}  // namespace ui
