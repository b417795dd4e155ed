#pragma once

namespace remote_db {

class BackendClient;

// Base of the remote data-access objects: each holds the one backend client
// of the program and no other state of its own; its operations are requests
// of that client.
class RemoteDao {
 public:
  explicit RemoteDao(BackendClient& client) : _client(client) {}
  virtual ~RemoteDao() = default;
  RemoteDao(const RemoteDao&) = delete;
  RemoteDao& operator=(const RemoteDao&) = delete;

  BackendClient& client() const { return _client; }

 private:
  BackendClient& _client;
};

}  // namespace remote_db
