#pragma once

#include <functional>

#include <QWidget>

class QLineEdit;
class QLabel;
class QToolButton;

namespace ui {

// The pairing key's text field: its characters shown as "•" until the
// button at its end reveals them; no suggestions or autocorrection either
// way. Enter runs the submit action. The key is hidden again whenever the
// field is made anew.
class PairingKeyField : public QWidget {
  Q_OBJECT

 public:
  explicit PairingKeyField(std::function<void()> onSubmit, QWidget* parent = nullptr);

  QLineEdit* editor() const { return _editor; }
  bool isRevealed() const { return _revealed; }
  // The field and its reveal button follow `enabled`.
  void setFieldEnabled(bool enabled);

 private:
  void showRevealState();

  QLabel* _label;
  QLineEdit* _editor;
  QToolButton* _reveal;
  bool _revealed = false;
};

}  // namespace ui
