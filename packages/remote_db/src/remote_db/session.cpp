#include "remote_db/session.h"

#include <stdexcept>

namespace remote_db {
namespace {

std::optional<std::string> optionalText(const Json& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

Json orNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

std::string Session::userId() const {
  auto it = user.find("id");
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
  if (auto it = json.find("expires_in"); it != json.end() && !it->is_null()) {
    session.expiresIn = it->get<std::int64_t>();
  }
  if (auto it = json.find("expires_at"); it != json.end() && it->is_number_integer()) {
    session.expiresAt = it->get<std::int64_t>();
  } else if (session.expiresIn) {
    session.expiresAt = nowSeconds + *session.expiresIn;
  } else {
    throw std::invalid_argument("the session has no expiry");
  }
  session.refreshToken = optionalText(json, "refresh_token");
  if (auto type = optionalText(json, "token_type")) session.tokenType = *type;
  session.providerToken = optionalText(json, "provider_token");
  session.providerRefreshToken = optionalText(json, "provider_refresh_token");
  if (auto it = json.find("user"); it != json.end() && it->is_object()) session.user = *it;
  return session;
}

}  // namespace remote_db
