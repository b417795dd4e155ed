#pragma once

#include "services/process/installed.h"
#include "ui/pages/ink/ink_page.h"
#include "ui/shell/widgets/app_version_banner.h"

namespace ui {

// The objects of the user interface that every part reaches through an
// accessor: the app version strips' texts (AppVersionStrings::current(),
// built-in until the language is followed) and the service access field's
// text (ServiceAccessText::instance()). Made in that order and installed as
// each accessor's object; on destruction each accessor gets back what it
// returned before (none in the program) and they go in the reverse order.
//
// The composition root makes one right after services::ProcessWide, before
// any window, and it goes just before that one.
class ProcessWideUi {
 public:
  ProcessWideUi();
  ProcessWideUi(const ProcessWideUi&) = delete;
  ProcessWideUi& operator=(const ProcessWideUi&) = delete;

  shell::AppVersionStrings& appVersionStrings() { return *_appVersionStrings.object; }
  ServiceAccessText& serviceAccessText() { return *_serviceAccessText.object; }

 private:
  // Made in this order, destroyed in the reverse.
  services::Installed<shell::AppVersionStrings, &shell::installAppVersionStrings> _appVersionStrings;
  services::Installed<ServiceAccessText, &installServiceAccessText> _serviceAccessText;
};

}  // namespace ui
