/*
 * A labelled line edit for a secret, with a button that switches between hidden and readable text.
 * The flag _revealed is the single source of that state: the button flips it, and
 * showRevealState() derives echo mode, input hints, tooltip and icon from it.
 */
#include "ui/pages/pairing/pairing_key_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "ui/pages/pairing/pairing_icons.h"

namespace ui {

PairingKeyField::PairingKeyField(std::function<void()> onSubmit, QWidget* parent)
    : QWidget(parent), _label(new QLabel(this)), _editor(new QLineEdit(this)), _reveal(new QToolButton(this)) {
  _editor->setObjectName("pairingKey");
  _reveal->setObjectName("revealKey");
  _reveal->setAutoRaise(true);
  _label->setBuddy(_editor);
  // The bullet of hidden characters.
  _editor->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));

  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(_editor, 1);
  row->addWidget(_reveal);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_label);
  column->addLayout(row);

  connect(_editor, &QLineEdit::returnPressed, this, [onSubmit = std::move(onSubmit)] { onSubmit(); });
  connect(_reveal, &QToolButton::clicked, this, [this] {
    _revealed = !_revealed;
    showRevealState();
  });
  // The tooltip is translated too, so the reveal state is applied again here; _revealed itself is
  // untouched, and a readable key stays readable across a language change.
  i18n::relabelOnLanguageChange(this, [this] {
    _label->setText(i18n::t("pairing.keyLabel"));
    showRevealState();
  });
}

// Changes neither the text nor _revealed, so a field enabled again looks as it did before.
void PairingKeyField::setFieldEnabled(bool enabled) {
  _editor->setEnabled(enabled);
  _reveal->setEnabled(enabled);
}

void PairingKeyField::showRevealState() {
  _editor->setEchoMode(_revealed ? QLineEdit::Normal : QLineEdit::Password);
  // Never suggestions or autocorrection; hidden text is also sensitive.
  Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
  // The hints are built afresh on each call, so these two drop out again once the key is revealed.
  if (!_revealed) hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData;
  _editor->setInputMethodHints(hints);
  _reveal->setToolTip(i18n::t(_revealed ? "pairing.hideKey" : "pairing.showKey"));
  _reveal->setIcon(pairingIcon(_revealed ? PairingIcon::eyeOff : PairingIcon::eye, pairingColor(PairingTone::outline)));
}

}  // namespace ui
