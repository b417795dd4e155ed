#include "ui/pages/settings/printer_settings_page.h"

#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/pages/connection/connection_page.h"
#include "ui/pages/ink/ink_page.h"
#include "ui/pages/settings/language_settings.h"
#include "ui/pages/settings/lightweight_settings.h"
#include "ui/pages/text_format/text_format_page.h"

namespace ui {

PrinterSettingsPage::PrinterSettingsPage(Services services, QWidget* parent)
    : QWidget(parent), _title(makeHeading()), _tabs(new QTabWidget) {
  _tabs->tabBar()->setUsesScrollButtons(true);
  _tabs->tabBar()->setExpanding(false);
  _tabs->setDocumentMode(true);
  _tabs->addTab(new TextFormatPage(services.store), {});
  _tabs->addTab(new InkPage(services.store, services.cleaning, services.accessCode), {});
  _tabs->addTab(new ConnectionPage(services.store), {});
  _tabs->addTab(new LanguageSettings(services.language), {});
  _tabs->addTab(new LightweightSettings(services.lightweight), {});
  _tabs->setCurrentIndex(0);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(_title);
  layout->addWidget(_tabs, 1);
  i18n::relabelOnLanguageChange(this, [this] {
    _title->setText(i18n::t("settings.title"));
    const char* const keys[] = {"settings.textFormat", "settings.ink", "settings.connection", "settings.language",
                                "settings.lightweight"};
    for (int i = 0; i < _tabs->count(); ++i) _tabs->setTabText(i, i18n::t(keys[i]));
  });
}

}  // namespace ui
