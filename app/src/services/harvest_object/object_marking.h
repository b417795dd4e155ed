#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "shared_kernel/harvest_object.h"
#include "shared_kernel/marking.h"

namespace foundation {
class Preferences;
}
namespace local_db {
template <typename T>
class QueryWatch;
}
namespace quorvane_api {
class QuorvaneClient;
}

namespace services {

// What marking work of every harvest object is done with: the backend
// client's marking feature and mirror, and the preferences that keep the
// row-1 overrides. Process-wide; ObjectMarking is its part for one session.
class MarkingWork {
 public:
  MarkingWork(quorvane_api::QuorvaneClient& client, foundation::Preferences& preferences)
      : _client(client), _preferences(preferences) {}

  quorvane_api::QuorvaneClient& client() const { return _client; }
  foundation::Preferences& preferences() const { return _preferences; }

 private:
  quorvane_api::QuorvaneClient& _client;
  foundation::Preferences& _preferences;
};

// The two rows the next unique-log print puts on a log for one harvest
// object and sub-object (row 1, which the operator may override, and the
// tag drawn so that the pair is new for the object), published as the
// marking text, and the markings already made there, with delete.
class ObjectMarking : public QObject {
  Q_OBJECT

 public:
  // Withdraws the marking text at once: the text of an earlier object must
  // not be printed against this one.
  ObjectMarking(MarkingWork& work, shared_kernel::HarvestObjectSession session, QObject* parent = nullptr);
  ~ObjectMarking() override;

  // "markingRow1:<object>:<sub-object or nothing>"
  static std::string row1Key(const shared_kernel::HarvestObjectSession& session);
  // The object user id's last four characters (all of a shorter one).
  static QString defaultRow1(const QString& objectUserId);

  // The markings made on the object and sub-object, latest first; none
  // while unread and after a failing read. The list is the database watch's
  // own, shared with whoever keeps it (sharedMarkings()), never a copy.
  const std::vector<shared_kernel::Marking>& markings() const { return *_markings; }
  const shared_kernel::SharedMarkings& sharedMarkings() const { return _markings; }

  // Publishes the first pair (the stored row-1 override or the default,
  // with the tag kept for the same session and row 1 or a new one) and
  // follows the marking text from then on. None: the object is no longer
  // mirrored, or a row 1 typed meanwhile published its own pair. Fails when
  // no tag can be drawn.
  QCoro::Task<std::optional<shared_kernel::MarkingText>> start();
  // The operator typed `row1` while `shownTag` is shown: stores the
  // override and publishes the pair; a pair already on a log gets a new
  // tag, which is given back (none when the shown tag stays, or when a
  // later edit overtook this one). Fails when no tag can be drawn.
  QCoro::Task<std::optional<std::string>> editRow1(std::string row1, std::string shownTag);
  // Deletes one of the markings; fails as the backend does. A marking no
  // longer listed is left alone.
  QCoro::Task<> deleteMarking(shared_kernel::Marking marking);

 signals:
  void markingsChanged();
  // The marking text published after start(), by anyone (the print's next
  // pair included); only the latest one.
  void published(const shared_kernel::MarkingText& pair);

 private:
  std::optional<std::string> loadRow1Override();
  void saveRow1Override(const std::string& row1);

  MarkingWork& _work;
  shared_kernel::HarvestObjectSession _session;
  QString _defaultRow1;
  std::unique_ptr<local_db::QueryWatch<shared_kernel::SharedMarkings>> _watch;
  shared_kernel::SharedMarkings _markings = shared_kernel::shareMarkings();
  int _edits = 0;
  bool _following = false;
};

}  // namespace services
