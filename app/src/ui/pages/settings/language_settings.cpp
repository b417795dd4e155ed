/*
 * Shows the stored language as three radio rows and stores the row that is tapped. The constructor
 * builds a stack with the spinner at index 0 and the rows at index 1, then starts load(), which
 * fills _chosen, sets _ready and turns to the rows. A tap runs choose(), which stores first and
 * updates _chosen afterwards. Both end in showMarks(), which derives the marks from _chosen.
 */
#include "ui/pages/settings/language_settings.h"

#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "i18n/texts.h"
#include "ui/pages/common/page_widgets.h"

namespace ui {

namespace {

// The row number indexes kChoices, kLabels and _choices alike, so their entries must stay in step.
const std::optional<i18n::AppLocale> kChoices[3] = {std::nullopt, i18n::AppLocale::sv, i18n::AppLocale::en};
const char* const kLabels[3] = {"language.followDevice", "language.swedish", "language.english"};

}  // namespace

LanguageSettings::LanguageSettings(LanguagePreferenceAccess& preference, QWidget* parent)
    : QWidget(parent), _preference(preference), _stack(new QStackedWidget), _heading(makeHeading()), _note(makeNote()) {
  auto* waiting = new QWidget;
  auto* waitingLayout = new QVBoxLayout(waiting);
  waitingLayout->addWidget(new BusySpinner(32), 0, Qt::AlignCenter);
  _stack->addWidget(waiting);

  auto* list = new QWidget;
  auto* listLayout = new QVBoxLayout(list);
  listLayout->addWidget(_heading);
  listLayout->addWidget(_note);
  for (int row = 0; row < 3; ++row) {
    _choices[row] = new QRadioButton;
    // The mark follows the stored choice, not the tap.
    _choices[row]->setAutoExclusive(false);
    listLayout->addWidget(_choices[row]);
    connect(_choices[row], &QRadioButton::clicked, this, [this, row] {
      // The button has already toggled itself when clicked arrives, so the marks go back to
      // _chosen. With Swedish stored, a tap on English leaves Swedish marked until the store has
      // finished.
      showMarks();
      foundation::startDetached(choose(kChoices[row]), "language settings");
    });
  }
  listLayout->addStretch();
  _stack->addWidget(list);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(_stack);
  i18n::relabelOnLanguageChange(this, [this] {
    _heading->setText(i18n::t("language.title"));
    _note->setText(i18n::t("language.appliesImmediately"));
    for (int row = 0; row < 3; ++row) _choices[row]->setText(i18n::t(kLabels[row]));
  });
  foundation::startDetached(load(), "language settings");
}

QCoro::Task<> LanguageSettings::load() {
  QPointer<LanguageSettings> self(this);
  auto& preference = _preference;
  const auto stored = co_await preference.current();
  if (!self) co_return;  // the tab was closed before the answer
  _chosen = stored;
  _ready = true;
  showMarks();
  _stack->setCurrentIndex(1);
}

QCoro::Task<> LanguageSettings::choose(std::optional<i18n::AppLocale> locale) {
  QPointer<LanguageSettings> self(this);
  auto& preference = _preference;
  // If this throws, the lines below are skipped and the old choice stays marked.
  co_await preference.set(locale);
  if (!self) co_return;
  _chosen = locale;
  showMarks();
}

void LanguageSettings::showMarks() {
  // Until _ready is set no row is marked; an empty _chosen would otherwise pass for "follow the
  // device".
  for (int row = 0; row < 3; ++row) _choices[row]->setChecked(_ready && kChoices[row] == _chosen);
}

}  // namespace ui
