/*
 * Ties one switch to the lightweight flag in both directions. A click runs change(), which awaits
 * set() and then calls sync(); the changed signal calls sync() too, so a change made elsewhere
 * also shows here. sync() reads enabled() afresh, and the widget keeps no copy of the flag.
 */
#include "ui/pages/settings/lightweight_settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "i18n/texts.h"
#include "shared_theme/switch_button.h"
#include "ui/pages/common/page_widgets.h"

namespace ui {

LightweightSettings::LightweightSettings(LightweightModeAccess& mode, QWidget* parent)
    : QWidget(parent), _mode(mode), _toggle(new shared_theme::SwitchButton) {
  auto* heading = makeHeading();
  auto* note = makeNote();
  auto* description = makeNote();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(note);
  layout->addSpacing(12);
  QFont toggleFont = _toggle->font();
  toggleFont.setBold(true);
  _toggle->setFont(toggleFont);
  layout->addWidget(_toggle);
  layout->addWidget(description);
  layout->addStretch();

  // setChecked() does not emit clicked, so sync() cannot start another change().
  connect(_toggle, &QCheckBox::clicked, this,
          [this](bool on) { foundation::startDetached(change(on), "lightweight settings"); });
  connect(&_mode, &LightweightModeAccess::changed, this, [this] { sync(); });
  // The lambda copies the label pointers. The layout has made the labels children of this widget,
  // so they live as long as it does.
  i18n::relabelOnLanguageChange(this, [=, this] {
    heading->setText(i18n::t("lightweight.title"));
    note->setText(i18n::t("lightweight.appliesImmediately"));
    _toggle->setText(i18n::t("lightweight.toggle"));
    description->setText(i18n::t("lightweight.description"));
  });
  sync();
}

QCoro::Task<> LightweightSettings::change(bool enabled) {
  // The tab may be closed during the await; self is null then, and no member may be touched.
  QPointer<LightweightSettings> self(this);
  auto& mode = _mode;
  try {
    co_await mode.set(enabled);
  } catch (...) {
    if (self) self->sync();  // the flag kept its value: so does the switch
    // Rethrown so that the failure still reaches startDetached() after the switch is put right.
    throw;
  }
  if (self) sync();
}

void LightweightSettings::sync() {
  const QSignalBlocker blocker(_toggle);
  _toggle->setChecked(_mode.enabled());
}

}  // namespace ui
