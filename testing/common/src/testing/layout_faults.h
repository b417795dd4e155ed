#pragma once

// What a person looking at the picture of a screen would call a fault in its
// texts, one line each: a text wider than the label or button that shows it
// (cut or elided), a text whose last line is cut from below (by its own
// label or by a widget it sits in), and a widget that reaches past the
// screen's edge. For tests with Qt Widgets (header only: the testing library
// links no widgets).

#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLabel>
#include <QTabBar>
#include <QWidget>

namespace testing_support {

namespace layout_detail {

inline std::string nameOf(const QWidget* w) {
  const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
  return name.toStdString();
}

inline int widest(const QFontMetrics& metrics, const QString& text) {
  int width = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) width = std::max(width, metrics.horizontalAdvance(line));
  return width;
}

// The band of `label` its text takes when laid out at the label's width
// (every line, wrapped or not, plain or rich, with the label's margins), in
// the label's coordinates, placed as its vertical alignment places it: it
// reaches past the label when the label is too short.
inline QRect textBand(const QLabel& label, int needed) {
  const Qt::Alignment align = label.alignment();
  int top = (label.height() - needed) / 2;
  if (align & Qt::AlignTop) top = 0;
  if (align & Qt::AlignBottom) top = label.height() - needed;
  return QRect(0, top, label.width(), needed);
}

// Whether `shown` leaves out more of `band` than the pixel of blank that
// lies above a line's capitals and below its descenders.
inline bool cutShort(const QRect& band, const QRect& shown) {
  if (shown.isEmpty()) return true;
  return shown.top() - band.top() > 1 || band.bottom() - shown.bottom() > 1;
}

inline void checkLabel(const QLabel& label, const QWidget& root, std::vector<std::string>& faults) {
  const QString text = label.text();
  if (text.isEmpty()) return;
  const std::string quoted = "the text \"" + text.toStdString() + "\"";
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  if (!label.wordWrap()) {
    // A rich text's own width comes with the label's margins.
    const bool cut = rich ? label.sizeHint().width() > label.width() + 1
                          : widest(label.fontMetrics(), text) > label.contentsRect().width() + 1;
    if (cut) {
      faults.push_back(quoted + " is cut in " + nameOf(&label));
      return;
    }
  }
  // The height every line of the text takes at the label's width, against
  // what the label and then each widget it sits in show of it.
  const int needed = label.heightForWidth(label.width());
  if (needed <= 0) return;
  const QRect band = textBand(label, needed);
  const QRect wanted(label.mapTo(&root, band.topLeft()), band.size());
  QRect shown = wanted & QRect(label.mapTo(&root, QPoint(0, 0)), label.size());
  if (cutShort(wanted, shown)) {
    const bool below = wanted.bottom() - shown.bottom() > 1;
    faults.push_back(quoted + " is cut from " + (below ? "below" : "above") + " in " + nameOf(&label) + " (" +
                     std::to_string(label.height()) + " of " + std::to_string(needed) + " px high)");
    return;
  }
  for (const QWidget* up = label.parentWidget(); up; up = up->parentWidget()) {
    shown &= QRect(up->mapTo(&root, QPoint(0, 0)), up->size());
    if (cutShort(wanted, shown)) {
      faults.push_back(quoted + " of " + nameOf(&label) + " is cut by " + nameOf(up));
      return;
    }
    if (up == &root) return;
  }
}

}  // namespace layout_detail

// The faults of `root`'s picture as listed above. Widgets inside a
// scrolling area are left to their area (they scroll into view), and the
// area itself is checked.
inline std::vector<std::string> layoutFaults(QWidget& root) {
  using namespace layout_detail;
  std::vector<std::string> faults;
  const QRect bounds = root.rect();
  for (QWidget* w : root.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&root) || w->window() != root.window()) continue;
    bool scrolled = false;
    for (QWidget* up = w->parentWidget(); up && up != &root; up = up->parentWidget()) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(up); area && area->viewport()->isAncestorOf(w)) scrolled = true;
    }
    // A tab bar's scroll arrows are the toolkit's, placed only when a row
    // does not fit.
    if (scrolled || qobject_cast<QTabBar*>(w->parentWidget())) continue;
    const QRect at(w->mapTo(&root, QPoint(0, 0)), w->size());
    if (!bounds.contains(at)) {
      faults.push_back(nameOf(w) + " reaches past the page's edge");
      continue;
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
      checkLabel(*label, root, faults);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      const QString text = button->text().remove(QLatin1Char('&'));
      if (text.isEmpty()) continue;
      const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
      if (widest(button->fontMetrics(), text) + icon > button->width()) {
        faults.push_back("the text \"" + text.toStdString() + "\" is cut in " + nameOf(button));
      }
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) {
        if (widest(tabs->fontMetrics(), tabs->tabText(i)) > tabs->tabRect(i).width()) {
          faults.push_back("the tab \"" + tabs->tabText(i).toStdString() + "\" is cut");
        }
      }
    }
  }
  return faults;
}

}  // namespace testing_support
