/*
 * Builds the row of tabs from two lists, the page's own five and those in services.tabs. The names
 * of both go through placeInOrder(), and each name that comes back is looked up in both lists to
 * create its view. The text keys are collected in the same pass, so that relabelling can pair tab
 * i with key i.
 */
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
  // When the tabs do not fit, the bar scrolls; when there is room to spare, they keep their own
  // width.
  _tabs->tabBar()->setUsesScrollButtons(true);
  _tabs->tabBar()->setExpanding(false);
  _tabs->setDocumentMode(true);
  // The page's own tabs: name, text key and view.
  const program::SettingsTab own[] = {
      {kTextFormatTab, QStringLiteral("settings.textFormat"),
       [&services](QWidget*) -> QWidget* { return new TextFormatPage(services.store); }},
      {kInkTab, QStringLiteral("settings.ink"),
       [&services](QWidget*) -> QWidget* {
         // The factories capture the constructor's parameter by reference, so they may be called
         // only before the constructor returns.
         return new InkPage(services.store, services.cleaning, services.accessCode, services.accessText);
       }},
      {kConnectionTab, QStringLiteral("settings.connection"),
       [&services](QWidget*) -> QWidget* { return new ConnectionPage(services.store); }},
      {kLanguageTab, QStringLiteral("settings.language"),
       [&services](QWidget*) -> QWidget* { return new LanguageSettings(services.language); }},
      {kLightweightTab, QStringLiteral("settings.lightweight"),
       [&services](QWidget*) -> QWidget* { return new LightweightSettings(services.lightweight); }},
  };
  std::vector<QString> ownNames;
  for (const auto& tab : own) ownNames.push_back(tab.name);
  std::vector<program::Placement> placed;
  for (const auto& tab : services.tabs) placed.push_back({tab.name, tab.after});
  // The text key of each tab, in the tabs' order.
  std::vector<QString> keys;
  // A feature tab whose `after` is kInkTab goes behind the ink tab; one that names no known tab
  // falls back to kConnectionTab.
  for (const QString& name : program::placeInOrder(ownNames, placed, kConnectionTab)) {
    auto add = [&](const program::SettingsTab& tab) {
      // A tab without a factory is left before both addTab() and push_back(), which keeps the tabs
      // and keys equally long.
      if (tab.name != name || !tab.factory) return;
      _tabs->addTab(tab.factory(nullptr), {});
      keys.push_back(tab.titleId);
    };
    for (const auto& tab : own) add(tab);
    for (const auto& tab : services.tabs) add(tab);
  }
  _tabs->setCurrentIndex(0);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(_title);
  layout->addWidget(_tabs, 1);
  i18n::relabelOnLanguageChange(this, [this, keys = std::move(keys)] {
    _title->setText(i18n::t("settings.title"));
    // This pairing holds only while no tab is added, removed or moved after construction. With no
    // feature tabs, index 2 is the connection tab and keys[2] is "settings.connection".
    for (int i = 0; i < _tabs->count(); ++i) _tabs->setTabText(i, i18n::t(keys[static_cast<std::size_t>(i)]));
  });
}

}  // namespace ui
