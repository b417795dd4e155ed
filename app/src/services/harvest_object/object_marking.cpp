#include "services/harvest_object/object_marking.h"

#include <algorithm>
#include <utility>

#include <QPointer>

#include "foundation/preferences.h"
#include "local_db/app_database.h"
#include "quorvane_api/quorvane_client.h"

namespace services {
namespace {

// The pair drawn for a harvest-object session, kept beside the marking-text
// stream for as long as the stream lives. The marking work of a session is
// built anew with its view (a visit to the settings to switch the language,
// any navigation); work started again for the same object and row 1 takes
// the kept tag instead of drawing a new one. The keeper follows every pair
// published while its session is the last one started, the printer chain's
// next pair after a print included, so a printed pair is never taken up
// again.
class KeptMarkingText : public QObject {
 public:
  static KeptMarkingText& of(local_db::MarkingTextSubject& stream) {
    for (QObject* child : stream.children()) {
      if (auto* kept = dynamic_cast<KeptMarkingText*>(child)) return *kept;
    }
    return *new KeptMarkingText(stream);
  }

  // From now on, the pairs published belong to `session`; a pair kept for
  // another session is dropped.
  void follow(const std::string& session) {
    if (session == _session) return;
    _session = session;
    _pair.reset();
  }

  // The kept tag of `session` drawn with `row1`, if any.
  std::optional<std::string> tagFor(const std::string& session, const std::string& row1) const {
    if (session != _session || !_pair || _pair->row1 != row1 || _pair->tag.empty()) return std::nullopt;
    return _pair->tag;
  }

 private:
  explicit KeptMarkingText(local_db::MarkingTextSubject& stream) : QObject(&stream) {
    connect(&stream, &local_db::MarkingTextSubject::published, this,
            [this, &stream](const local_db::OptionalMarkingText& text) {
              // An announcement overtaken by a newer pair is not the latest.
              if (text && stream.latest() == std::optional(text)) _pair = *text;
            });
  }

  std::string _session;
  std::optional<shared_kernel::MarkingText> _pair;
};

}  // namespace

ObjectMarking::ObjectMarking(MarkingWork& work, shared_kernel::HarvestObjectSession session, QObject* parent)
    : QObject(parent), _work(work), _session(std::move(session)) {
  auto& marking = _work.client().controlMeasurement;
  _watch = marking.watchMarkingsForObject(_session.harvestObjectId, _session.harvestSubObjectId);
  connect(_watch.get(), &local_db::QueryWatchBase::changed, this, [this] {
    if (_watch->value()) _markings = *_watch->value();
    emit markingsChanged();
  });
  // A failing stream lists no markings.
  connect(_watch.get(), &local_db::QueryWatchBase::failed, this, [this] {
    _markings = shared_kernel::shareMarkings();
    emit markingsChanged();
  });
  marking.markingTextStream().publish(std::nullopt);
}

ObjectMarking::~ObjectMarking() = default;

std::string ObjectMarking::row1Key(const shared_kernel::HarvestObjectSession& session) {
  std::string key = "markingRow1:" + std::to_string(session.harvestObjectId.id) + ":";
  if (session.harvestSubObjectId) key += std::to_string(session.harvestSubObjectId->id);
  return key;
}

QString ObjectMarking::defaultRow1(const QString& objectUserId) {
  return objectUserId.size() <= 4 ? objectUserId : objectUserId.right(4);
}

std::optional<std::string> ObjectMarking::loadRow1Override() {
  try {
    auto stored = _work.preferences().getString(row1Key(_session));
    if (stored && !stored->empty()) return stored;
  } catch (const std::exception&) {
    // An unreadable store gives the default.
  }
  return std::nullopt;
}

void ObjectMarking::saveRow1Override(const std::string& row1) {
  try {
    if (!row1.empty() && QString::fromStdString(row1) != _defaultRow1) {
      _work.preferences().setString(row1Key(_session), row1);
    } else {
      _work.preferences().remove(row1Key(_session));
    }
  } catch (const std::exception&) {
    // The override is a convenience; a store that cannot be written is ignored.
  }
}

QCoro::Task<std::optional<shared_kernel::MarkingText>> ObjectMarking::start() {
  QPointer<ObjectMarking> self(this);
  auto& client = _work.client();
  auto& marking = client.controlMeasurement;
  std::optional<std::int64_t> sub;
  if (_session.harvestSubObjectId) sub = _session.harvestSubObjectId->id;
  auto lookup = client.organization.getCachedHarvestObject(_session.harvestObjectId.id, sub);
  auto found = co_await std::move(lookup);
  if (!self || !found) co_return std::nullopt;
  _defaultRow1 = defaultRow1(QString::fromStdString(found->first.objectUserId));
  const std::string row1 = loadRow1Override().value_or(_defaultRow1.toStdString());
  const int edits = _edits;
  KeptMarkingText& kept = KeptMarkingText::of(marking.markingTextStream());
  const std::string session = row1Key(_session);
  kept.follow(session);
  std::string tag;
  if (auto keptTag = kept.tagFor(session, row1)) {
    tag = *keptTag;
  } else {
    auto drawing = marking.nextTagForHarvestObject(_session.harvestObjectId, _session.harvestSubObjectId, row1);
    tag = co_await std::move(drawing);
  }
  if (!self) co_return std::nullopt;
  std::optional<shared_kernel::MarkingText> pair;
  // A row 1 typed meanwhile has published its own pair.
  if (edits == _edits) {
    marking.setMarkingText(row1, tag);
    pair = shared_kernel::MarkingText{row1, tag};
  }
  if (!_following) {
    _following = true;
    connect(&marking.markingTextStream(), &local_db::MarkingTextSubject::published, this,
            [this, &marking](const local_db::OptionalMarkingText& text) {
              // Announcements come after the publishing call; one overtaken
              // by a newer pair (an echo of a row 1 typed meanwhile) would
              // put old text under the operator's caret.
              if (!text || marking.markingTextStream().latest() != std::optional(text)) return;
              emit published(shared_kernel::MarkingText{text->row1, text->tag});
            });
  }
  co_return pair;
}

QCoro::Task<std::optional<std::string>> ObjectMarking::editRow1(std::string row1, std::string shownTag) {
  QPointer<ObjectMarking> self(this);
  const int edit = ++_edits;
  saveRow1Override(row1);
  if (shownTag.empty()) co_return std::nullopt;
  auto& marking = _work.client().controlMeasurement;
  const bool used = std::any_of(_markings->begin(), _markings->end(), [&](const shared_kernel::Marking& m) {
    return m.markingRow1 == row1 && m.markingRow2 == shownTag;
  });
  if (!used) {
    marking.setMarkingText(row1, shownTag);
    co_return std::nullopt;
  }
  // The pair is on a log already: the edited row 1 gets a tag of its own.
  auto drawing = marking.nextTagForHarvestObject(_session.harvestObjectId, _session.harvestSubObjectId, row1);
  std::string next = co_await std::move(drawing);
  if (!self || edit != _edits) co_return std::nullopt;
  marking.setMarkingText(row1, next);
  co_return next;
}

QCoro::Task<> ObjectMarking::deleteMarking(shared_kernel::Marking marking) {
  if (std::none_of(_markings->begin(), _markings->end(), [&](const auto& m) { return m.id == marking.id; })) {
    co_return;
  }
  auto deleting = _work.client().controlMeasurement.deleteMarking(marking.id);
  co_await std::move(deleting);
}

}  // namespace services
