#pragma once

#include <optional>
#include <string>

namespace quorvane_api {

// Who is signed in, as the features ask it. The authentication side
// implements it: the id is the live session's user, else the identity
// stored from the last sign-in; a live session is one the backend client
// holds now (not only the stored identity).
class CurrentUser {
 public:
  virtual ~CurrentUser() = default;

  // The signed-in user's id, or none when signed out.
  virtual std::optional<std::string> currentUserId() const = 0;
  // Whether the backend client holds a live session for that user.
  virtual bool hasLiveSession() const = 0;
};

}  // namespace quorvane_api
