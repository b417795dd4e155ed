#pragma once

#include <string>

#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "foundation/logger.h"
#include "foundation/preferences.h"

class QLabel;
class QPushButton;

namespace ui {

// Opens an address the system's default way (normally the web browser) and
// answers whether it could.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual QCoro::Task<bool> open(const QUrl& url) = 0;
};

// How the operator reaches the maker's service: the support line and the two
// web addresses. Set in the preference store ("supportPhone",
// "supportWebsiteUrl", "remoteSupportUrl"); the built-in values apply where
// nothing is set, and to an address that is not http or https.
struct SupportContacts {
  // Placeholders until the maker's own are configured.
  std::string phone = "+46 70 174 06 05";
  std::string websiteUrl = "https://brannoc.example/support";
  std::string remoteSupportUrl = "https://brannoc.example/remote-support";

  bool operator==(const SupportContacts&) const = default;
  static SupportContacts fromPreferences(foundation::Preferences& preferences,
                                         foundation::Logger& log = foundation::logger());
};

// Opens `url` with `opener`; fails with "Could not launch <url>" when it
// could not.
QCoro::Task<> launchUrl(UrlOpener& opener, std::string url);

// The support page: the support line, a button to the service and support
// site and one to the remote-support program's download page. A failure to
// open goes to the handler of uncaught errors; the page shows nothing.
class SupportPage : public QWidget {
  Q_OBJECT
 public:
  SupportPage(UrlOpener& opener, SupportContacts contacts, QWidget* parent = nullptr);

  QLabel* callUs() const { return _callUs; }
  QPushButton* websiteButton() const { return _website; }
  QPushButton* remoteButton() const { return _remote; }

 private:
  UrlOpener& _opener;
  SupportContacts _contacts;
  QLabel* _callUs;
  QPushButton* _website;
  QPushButton* _remote;
};

}  // namespace ui
