#pragma once

namespace quorvane_api {

// The client's place for authorization; it holds and does nothing yet.
class AuthorizationFeature {};

}  // namespace quorvane_api
