#pragma once

#include <string>

namespace remote_db {

// Where the backend project lives: its base URL and its publishable key.
//
// The program's own values are build settings (CMake cache variables
// BRANNOC_BACKEND_URL and BRANNOC_BACKEND_KEY) read through resolved(); tests
// build their own. The key is sent with every request and is never logged:
// nothing here turns it into text for a log line.
class BackendConfig {
 public:
  // An empty URL means "no backend": the client then fails every call at once
  // as unreachable, so the program runs offline. A non-empty URL must be an
  // https:// address, or http:// on a loopback address (a local fake
  // backend); a trailing "/" is dropped. Throws std::invalid_argument for any
  // other URL and for a key with characters a request header cannot carry.
  BackendConfig(std::string url, std::string key);

  // The values the program was built with.
  static const BackendConfig& resolved();

  const std::string& url() const { return _url; }
  const std::string& key() const { return _key; }
  bool isConfigured() const { return !_url.empty(); }

  // The host name of the URL alone (no scheme, port or path); empty when no
  // URL is configured.
  std::string host() const;

 private:
  std::string _url;
  std::string _key;
};

}  // namespace remote_db
