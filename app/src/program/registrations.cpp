/*
 * Orders names by treating each placement as a child of the name it follows and walking the
 * resulting trees depth first.
 */
#include "program/registrations.h"

#include <map>
#include <set>

namespace program {

std::vector<QString> placeInOrder(const std::vector<QString>& own, const std::vector<Placement>& placed,
                                  const QString& fallback) {
  std::set<QString> names;
  auto take = [&names](const QString& name) {
    if (!names.insert(name).second) {
      throw DuplicateRegistration("program: \"" + name.toStdString() + "\" is registered twice");
    }
  };
  for (const auto& name : own) take(name);
  for (const auto& each : placed) take(each.name);

  auto anchorOf = [&names](const QString& name, const QString& after) {
    // A name cannot be its own anchor, which also covers a fallback equal to the name being
    // placed.
    return !after.isEmpty() && after != name && names.contains(after) ? after : QString();
  };
  std::map<QString, std::vector<QString>> followers;
  std::vector<QString> atEnd;
  for (const auto& each : placed) {
    QString anchor = anchorOf(each.name, each.after);
    if (anchor.isEmpty()) anchor = anchorOf(each.name, fallback);
    if (anchor.isEmpty()) {
      atEnd.push_back(each.name);
    } else {
      followers[anchor].push_back(each.name);
    }
  }

  std::vector<QString> order;
  std::set<QString> done;
  std::function<void(const QString&)> put = [&](const QString& name) {
    if (!done.insert(name).second) return;
    order.push_back(name);
    // With own names a, b and placements x after a, y after x, z after a, the result is a, x, y,
    // z, b. The recursion may add entries to `followers`, but std::map keeps references to
    // existing ones valid.
    for (const auto& next : followers[name]) put(next);
  };
  for (const auto& name : own) put(name);
  for (const auto& name : atEnd) put(name);
  // Names placed after each other in a ring reach none of the above.
  for (const auto& each : placed) put(each.name);
  return order;
}

}  // namespace program
