#pragma once

// Small widgets the printer pages share: a busy spinner, a label that cuts
// its text with an ellipsis, a text field with a length limit and a count,
// and the few drawn icons. Colours come from the palette.

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

class QFrame;
class QToolButton;
class QVariantAnimation;

namespace ui {

// A turning arc that says "busy".
class BusySpinner : public QWidget {
  Q_OBJECT
 public:
  explicit BusySpinner(int diameter = 20, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int _diameter;
  int _angle = 0;
  QVariantAnimation* _animation;
};

// A one-line label that cuts its text with an ellipsis where it does not fit.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  void setFullText(const QString& text);
  const QString& fullText() const { return _fullText; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  QString _fullText;
};

// An outlined text field that takes at most `maxLength` characters, with a
// caption above it and the count ("12/40") under it.
class CountedTextField : public QWidget {
  Q_OBJECT
 public:
  explicit CountedTextField(int maxLength = 40, QWidget* parent = nullptr);

  QLineEdit* edit() const { return _edit; }
  QString text() const { return _edit->text(); }
  void setText(const QString& text);
  // The caption above the field, which also names the field for a screen
  // reader.
  void setCaption(const QString& caption);
  void setEditFont(const QFont& font);
  void setCentered(bool centered);
  // The count under the field ("0/40").
  QString countText() const;

 private:
  void updateCount();
  QLabel* _caption;
  QLineEdit* _edit;
  QLabel* _count;
};

// A bar filled to a fraction with a text centred over it.
class LevelBar : public QWidget {
  Q_OBJECT
 public:
  explicit LevelBar(QWidget* parent = nullptr);
  // `fraction` is drawn clamped to 0..1.
  void setLevel(double fraction, const QString& text);
  double fraction() const { return _fraction; }
  const QString& text() const { return _text; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _fraction = 0;
  QString _text;
};

// Drawn icons in the palette's colours.
namespace icons {
QIcon addCircle(const QPalette& palette);
QIcon dragHandle(const QPalette& palette);
QIcon bin(const QPalette& palette);
QIcon reset(const QPalette& palette);
}  // namespace icons

// A card (a framed panel) around `content`.
QFrame* makeCard(QWidget* content, int margin = 2);
// The add-in-circle button of the collections; it never takes the focus.
QToolButton* makeAddButton(const QPalette& palette, int iconSize = 28);

// A heading label (larger, bold).
QLabel* makeHeading(QWidget* parent = nullptr);
// A small muted note.
QLabel* makeNote(QWidget* parent = nullptr);

}  // namespace ui
