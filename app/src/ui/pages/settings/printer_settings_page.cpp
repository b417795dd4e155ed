#include "ui/pages/settings/printer_settings_page.h"

#include <vector>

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
  // The text key of each tab, in the tabs' order.
  std::vector<const char*> keys;
  auto add = [this, &keys](QWidget* view, const char* key) {
    _tabs->addTab(view, {});
    keys.push_back(key);
  };
  add(new TextFormatPage(services.store), "settings.textFormat");
  add(new InkPage(services.store, services.cleaning, services.accessCode, services.accessText), "settings.ink");
  add(new ConnectionPage(services.store), "settings.connection");
  if (services.pages.gps) add(services.pages.gps(nullptr), "settings.gps");
  if (services.pages.pairing) add(services.pages.pairing(nullptr), "settings.pairing");
  add(new LanguageSettings(services.language), "settings.language");
  add(new LightweightSettings(services.lightweight), "settings.lightweight");
  _tabs->setCurrentIndex(0);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(_title);
  layout->addWidget(_tabs, 1);
  i18n::relabelOnLanguageChange(this, [this, keys = std::move(keys)] {
    _title->setText(i18n::t("settings.title"));
    for (int i = 0; i < _tabs->count(); ++i) _tabs->setTabText(i, i18n::t(keys[static_cast<std::size_t>(i)]));
  });
}

}  // namespace ui
