/*
 * Converts a Session to and from its JSON form and checks the expiry figures on the way in.
 * fromJson takes both the output of toJson and a fresh token answer: an integer "expires_at" wins,
 * otherwise the expiry is counted from the given time and "expires_in". Bad expiry figures throw
 * before a session is returned.
 */
#include "remote_db/session.h"

#include <stdexcept>

namespace remote_db {
namespace {

std::optional<std::string> optionalText(const Json& json, const char* key) {
  auto it = json.find(key);
  // A missing member and a null one count the same; any other value that is not a text makes get
  // throw.
  if (it == json.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

Json orNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

[[noreturn]] void noUsableExpiry(const char* key) {
  throw std::invalid_argument(std::string("the session has no usable expiry (\"") + key + "\" out of range)");
}

// "expires_in": a number of seconds from 0 to the longest lifetime taken (a
// fraction is cut off).
std::int64_t lifetimeOf(const Json& value) {
  if (!value.is_number()) noUsableExpiry("expires_in");
  // Must be asked first, since is_number_integer is true for unsigned values as well. The limit is
  // compared before the cast, because a huge unsigned value could turn negative as a signed one.
  if (value.is_number_unsigned()) {
    const std::uint64_t whole = value.get<std::uint64_t>();
    if (whole > static_cast<std::uint64_t>(Session::kMaxLifetimeSeconds)) noUsableExpiry("expires_in");
    return static_cast<std::int64_t>(whole);
  }
  if (value.is_number_integer()) {
    const std::int64_t whole = value.get<std::int64_t>();
    if (whole < 0 || whole > Session::kMaxLifetimeSeconds) noUsableExpiry("expires_in");
    return whole;
  }
  const double real = value.get<double>();
  // Written as a negation so that NaN fails too. The range is checked before the cast, which is
  // undefined for values that do not fit; 3599.9 becomes 3599.
  if (!(real >= 0 && real <= static_cast<double>(Session::kMaxLifetimeSeconds))) noUsableExpiry("expires_in");
  return static_cast<std::int64_t>(real);
}

// An integer "expires_at": seconds since the epoch up to the latest expiry
// read.
std::int64_t expiryOf(const Json& value) {
  // Expects an integer value, which fromJson has checked before it calls.
  if (value.is_number_unsigned()) {
    const std::uint64_t whole = value.get<std::uint64_t>();
    if (whole > static_cast<std::uint64_t>(Session::kLatestExpiry)) noUsableExpiry("expires_at");
    return static_cast<std::int64_t>(whole);
  }
  const std::int64_t whole = value.get<std::int64_t>();
  if (whole < 0 || whole > Session::kLatestExpiry) noUsableExpiry("expires_at");
  return whole;
}

}  // namespace

std::string Session::userId() const {
  auto it = user.find("id");
  // An id that is not a text is treated like a missing one.
  return it != user.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json Session::toJson() const {
  Json json = Json::object();
  json["access_token"] = accessToken;
  json["expires_in"] = expiresIn ? Json(*expiresIn) : Json(nullptr);
  json["expires_at"] = expiresAt;
  json["refresh_token"] = orNull(refreshToken);
  json["token_type"] = tokenType;
  json["provider_token"] = orNull(providerToken);
  json["provider_refresh_token"] = orNull(providerRefreshToken);
  json["user"] = user;
  return json;
}

Session Session::fromJson(const Json& json, std::int64_t nowSeconds) {
  if (!json.is_object()) throw std::invalid_argument("a session must be a JSON object");
  auto token = json.find("access_token");
  if (token == json.end() || !token->is_string()) throw std::invalid_argument("the session has no access token");
  Session session;
  session.accessToken = token->get<std::string>();
  // Checked even when "expires_at" is present, so an unusable lifetime rejects the session either
  // way.
  if (auto it = json.find("expires_in"); it != json.end() && !it->is_null()) {
    session.expiresIn = lifetimeOf(*it);
  }
  // An "expires_at" that is null, a text or a fraction is passed over, and the lifetime decides.
  if (auto it = json.find("expires_at"); it != json.end() && it->is_number_integer()) {
    session.expiresAt = expiryOf(*it);
  } else if (session.expiresIn) {
    // For example 1700000000 plus 3600 gives 1700003600.
    session.expiresAt = nowSeconds + *session.expiresIn;
  } else {
    throw std::invalid_argument("the session has no expiry");
  }
  session.refreshToken = optionalText(json, "refresh_token");
  // Without a type the default "bearer" stays.
  if (auto type = optionalText(json, "token_type")) session.tokenType = *type;
  session.providerToken = optionalText(json, "provider_token");
  session.providerRefreshToken = optionalText(json, "provider_refresh_token");
  // Anything but an object is ignored and leaves the empty user object, for which userId gives an
  // empty text.
  if (auto it = json.find("user"); it != json.end() && it->is_object()) session.user = *it;
  return session;
}

}  // namespace remote_db
