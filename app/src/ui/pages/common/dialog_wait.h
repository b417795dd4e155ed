#pragma once

// Waiting for a dialog's answer without a nested event loop.

#include <qcoro/qcorotask.h>

class QDialog;

namespace ui {

// Opens the dialog window-modally and ends when it finishes, or when it is
// destroyed first (with its parent, say), so that the wait always ends. The
// caller resumes from the event loop, never inside the dialog's own
// destruction. The caller keeps a QPointer to read the answer afterwards.
QCoro::Task<> openAndWait(QDialog* dialog);

// The same for a dialog that a tap outside it dismisses: its parent's window
// is covered by a barrier while it is open, which keeps presses away from
// the page beneath and rejects the dialog on any press.
QCoro::Task<> openAndWaitDismissible(QDialog* dialog);

}  // namespace ui
