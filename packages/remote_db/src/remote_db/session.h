#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QMetaType>
#include <nlohmann/json.hpp>

namespace remote_db {

using Json = nlohmann::ordered_json;

// A signed-in session of the backend's token authentication.
struct Session {
  std::string accessToken;
  std::optional<std::int64_t> expiresIn;
  // Expiry of the access token in whole seconds since the epoch.
  std::int64_t expiresAt = 0;
  std::optional<std::string> refreshToken;
  std::string tokenType = "bearer";
  std::optional<std::string> providerToken;
  std::optional<std::string> providerRefreshToken;
  // The signed-in user in the service's user form; its "id" is the user id.
  Json user = Json::object();

  // The user's id, empty when the user object has none.
  std::string userId() const;

  // The session JSON: one object with "access_token", "expires_in",
  // "expires_at", "refresh_token", "token_type", "provider_token",
  // "provider_refresh_token" and "user", in this order.
  Json toJson() const;
  std::string toJsonText() const { return toJson().dump(); }

  // Reads a session JSON or a token answer of the service. A missing
  // "expires_at" is computed as nowSeconds + "expires_in". Throws
  // std::invalid_argument when "access_token" is missing or no usable expiry
  // can be found: an "expires_in" that is not a number from 0 to
  // kMaxLifetimeSeconds, or an integer "expires_at" outside 0 to
  // kLatestExpiry, counts as none. Other members of the wrong type throw
  // nlohmann's type errors.
  static Session fromJson(const Json& json, std::int64_t nowSeconds);

  // The longest token lifetime taken from an answer (ten years).
  static constexpr std::int64_t kMaxLifetimeSeconds = std::int64_t{10} * 366 * 24 * 3600;
  // The latest expiry read (9999-12-31T23:59:59Z).
  static constexpr std::int64_t kLatestExpiry = 253402300799;

  friend bool operator==(const Session&, const Session&) = default;
};

}  // namespace remote_db

Q_DECLARE_METATYPE(remote_db::Session)
