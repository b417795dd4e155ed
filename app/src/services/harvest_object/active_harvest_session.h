#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "services/harvest_object/harvest_object_values.h"
#include "shared_kernel/harvest_object.h"

namespace quorvane_api {
class QuorvaneClient;
}

namespace services {

// The operator's active harvest-object session (object, optionally a
// sub-object), or none: the one owner the workspace page, the ID marking
// view, the print chain and the map card read. The selection itself is
// kept in the local database for the signed-in user; restore() reads it
// from there, select() and end() write it and then tell the change.
class ActiveHarvestSession : public QObject {
  Q_OBJECT

 public:
  using Value = std::optional<shared_kernel::HarvestObjectSession>;

  explicit ActiveHarvestSession(quorvane_api::QuorvaneClient& client, QObject* parent = nullptr);

  // The session as last read or written (none until a restore).
  const Value& current() const { return _session; }

  // Reads the stored session (the latest opened and not ended) and holds it.
  QCoro::Task<Value> restore();
  // Ends the open session and opens this one for the current user. Fails
  // (writing nothing) when no one is signed in.
  QCoro::Task<shared_kernel::HarvestObjectSession> select(
      shared_kernel::HarvestObjectId object, std::optional<shared_kernel::HarvestSubObjectId> subObject);
  // Ends the open session; the holder then holds none.
  QCoro::Task<> end();

  // "<object name>" or "<object name> - <sub-object name>" from the mirror;
  // none for an object that is no longer mirrored.
  QCoro::Task<std::optional<std::string>> titleOf(shared_kernel::HarvestObjectSession session);
  // The mirrored harvest objects with their sub-objects, the ones a session
  // can be opened on, as the mirror holds them now. Fails when the mirror
  // cannot be read.
  QCoro::Task<std::vector<HarvestObjectWithSubObjects>> mirroredObjects();
  // Whether a user is signed in (without one nothing can be selected).
  bool signedIn() const;

 signals:
  void changed(const services::ActiveHarvestSession::Value& session);

 private:
  void hold(Value session);

  quorvane_api::QuorvaneClient& _client;
  Value _session;
};

}  // namespace services
