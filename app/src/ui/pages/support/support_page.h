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
// "supportWebsiteUrl", "remoteSupportUrl"); none is built in, so what is not
// set (or an address that is not http or https) stays empty and its part of
// the page is not shown.
struct SupportContacts {
  std::string phone;
  std::string websiteUrl;
  std::string remoteSupportUrl;

  bool empty() const { return phone.empty() && websiteUrl.empty() && remoteSupportUrl.empty(); }

  bool operator==(const SupportContacts&) const = default;
  static SupportContacts fromPreferences(foundation::Preferences& preferences,
                                         foundation::Logger& log = foundation::logger());
};

// Opens `url` with `opener`; fails with "Could not launch <url>" when it
// could not.
QCoro::Task<> launchUrl(UrlOpener& opener, std::string url);

// The support page: the support line, a button to the service and support
// site and one to the remote-support program's download page, each only when
// it is set up; with none set up, a line that says so. A failure to open goes
// to the handler of uncaught errors; the page shows nothing.
class SupportPage : public QWidget {
  Q_OBJECT
 public:
  SupportPage(UrlOpener& opener, SupportContacts contacts, QWidget* parent = nullptr);

  QLabel* callUs() const { return _callUs; }
  QPushButton* websiteButton() const { return _website; }
  QPushButton* remoteButton() const { return _remote; }
  QLabel* notSetUp() const { return _notSetUp; }

 private:
  UrlOpener& _opener;
  SupportContacts _contacts;
  QLabel* _callUs;
  QPushButton* _website;
  QPushButton* _remote;
  QLabel* _notSetUp;
};

}  // namespace ui
