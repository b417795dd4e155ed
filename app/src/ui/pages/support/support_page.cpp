/*
 * Reads the support contacts from the preferences, shows the parts that are set and opens an
 * address on a click. fromPreferences() turns an unreadable setting or an unsuitable address into
 * an empty field and logs a warning, and the page hides the widget of an empty field. Both buttons
 * go through launchUrl(), which turns the opener's false into an exception. The page works on its
 * own copy of the contacts, so later changes to the preferences do not reach it.
 */
#include "ui/pages/support/support_page.h"

#include <stdexcept>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "i18n/texts.h"
#include "shared_theme/app_theme.h"

namespace ui {

namespace {

// Strict parsing rejects malformed text instead of repairing it. A bare host name fails because it
// has no scheme, an ftp address because of its scheme, and a web scheme with nothing behind it
// because the host is empty.
bool isWebAddress(const std::string& text) {
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
         !url.host().isEmpty();
}

}  // namespace

SupportContacts SupportContacts::fromPreferences(foundation::Preferences& preferences, foundation::Logger& log) {
  SupportContacts contacts;
  // Each key is caught on its own, so one unreadable setting does not keep the others from being
  // read.
  const auto read = [&](const char* key) -> std::optional<std::string> {
    try {
      return preferences.getString(key);
    } catch (const foundation::PreferencesError& error) {
      log.w(std::string("support: the setting ") + key + " could not be read", error.what());
      return std::nullopt;
    }
  };
  // A number of nothing but spaces is trimmed to empty, which hides the support line.
  if (auto phone = read("supportPhone")) contacts.phone = QString::fromStdString(*phone).trimmed().toStdString();
  // Pairs each key with the field it fills, so both addresses pass the same check.
  for (auto [key, field] : {std::pair{"supportWebsiteUrl", &contacts.websiteUrl},
                            std::pair{"remoteSupportUrl", &contacts.remoteSupportUrl}}) {
    const auto value = read(key);
    // An unset address is a normal case and gives no warning; only text that fails the check does.
    if (!value || value->empty()) continue;
    if (isWebAddress(*value)) {
      *field = *value;
    } else {
      log.w(std::string("support: the setting ") + key + " is not a web address and is left out");
    }
  }
  return contacts;
}

// `url` is taken by value so that the coroutine owns it: it is needed again after the await, when
// the page that passed it may be gone. `opener` is only a reference and must outlive the call.
QCoro::Task<> launchUrl(UrlOpener& opener, std::string url) {
  const bool opened = co_await opener.open(QUrl(QString::fromStdString(url)));
  if (!opened) throw std::runtime_error("Could not launch " + url);
}

SupportPage::SupportPage(UrlOpener& opener, SupportContacts contacts, QWidget* parent)
    : QWidget(parent),
      _opener(opener),
      _contacts(std::move(contacts)),
      _callUs(new QLabel),
      _website(new QPushButton),
      _remote(new QPushButton),
      _notSetUp(new QLabel) {
  auto* layout = new QVBoxLayout(this);
  layout->addSpacing(40);
  QFont big = _callUs->font();
  big = shared_theme::scaledFont(big, 1.3);
  _callUs->setFont(big);
  _callUs->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(_callUs, 0, Qt::AlignHCenter);
  layout->addSpacing(20);
  for (auto* button : {_website, _remote}) {
    button->setMinimumSize(240, 44);
    layout->addWidget(button, 0, Qt::AlignHCenter);
  }
  _notSetUp->setWordWrap(true);
  _notSetUp->setAlignment(Qt::AlignCenter);
  layout->addWidget(_notSetUp);
  _callUs->setVisible(!_contacts.phone.empty());
  _website->setVisible(!_contacts.websiteUrl.empty());
  _remote->setVisible(!_contacts.remoteSupportUrl.empty());
  // Shown only when all three fields are empty; a phone number alone is enough to hide it.
  _notSetUp->setVisible(_contacts.empty());
  layout->addStretch();
  // Nobody waits for the opening: a failure goes to the uncaught-error handler.
  connect(_website, &QPushButton::clicked, this,
          [this] { foundation::startDetached(launchUrl(_opener, _contacts.websiteUrl), "support"); });
  connect(_remote, &QPushButton::clicked, this,
          [this] { foundation::startDetached(launchUrl(_opener, _contacts.remoteSupportUrl), "support"); });
  i18n::relabelOnLanguageChange(this, [this] {
    _callUs->setText(i18n::t("support.callUs", {QString::fromStdString(_contacts.phone)}));
    _website->setText(i18n::t("support.website"));
    _remote->setText(i18n::t("support.remote"));
    _notSetUp->setText(i18n::t("support.notSetUp"));
  });
}

}  // namespace ui
