/*
 * Checks the backend address and key in the constructor, so code that holds a BackendConfig can
 * use both without testing them again. The key is checked first, then the URL, unless that is
 * empty. resolved() sends the build settings through the same checks as values passed by hand.
 */
#include "remote_db/backend_config.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <QUrl>

namespace remote_db {
namespace build_settings {
extern const char* const kBackendUrl;
extern const char* const kBackendKey;
}  // namespace build_settings

namespace {

bool isLoopbackHost(const QString& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

// An empty key passes. The unsigned char parameter matters: std::isalnum is undefined for negative
// values, which a plain char can hold.
bool isHeaderSafe(const std::string& key) {
  return std::all_of(key.begin(), key.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '_' || c == '-';
  });
}

}  // namespace

BackendConfig::BackendConfig(std::string url, std::string key) : _url(std::move(url)), _key(std::move(key)) {
  while (_url.ends_with('/')) _url.pop_back();
  if (!isHeaderSafe(_key)) {
    throw std::invalid_argument("the backend key holds characters that a request header cannot carry");
  }
  if (_url.empty()) return;
  const QUrl parsed(QString::fromStdString(_url), QUrl::StrictMode);
  const bool plainAddress = parsed.isValid() && !parsed.host().isEmpty() && parsed.userInfo().isEmpty() &&
                            !parsed.hasQuery() && !parsed.hasFragment();
  const bool secure = parsed.scheme() == "https";
  const bool localFake = parsed.scheme() == "http" && isLoopbackHost(parsed.host());
  if (!plainAddress || !(secure || localFake)) {
    // The message names the address without any user name or password in it.
    const QString shown = QUrl(QString::fromStdString(_url)).toString(QUrl::RemoveUserInfo);
    throw std::invalid_argument("the backend URL must be an https:// address (http:// only on a loopback address): " +
                                shown.toStdString());
  }
}

// Built on the first call; if the constructor throws, the next call tries again.
const BackendConfig& BackendConfig::resolved() {
  static const BackendConfig config(build_settings::kBackendUrl, build_settings::kBackendKey);
  return config;
}

std::string BackendConfig::host() const {
  if (_url.empty()) return {};
  return QUrl(QString::fromStdString(_url)).host().toStdString();
}

}  // namespace remote_db
