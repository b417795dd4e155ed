/*
 * Computes the next persistence record for an action. The visit picks a branch by the action's
 * type, and the branches describe their change to copyWith instead of touching the record held,
 * which others may share. The list helpers likewise work on copies and give none for an index
 * outside the list. An action that has no branch gets the same pointer back, which marks the
 * record as unchanged.
 */
#include <algorithm>

#include "state/reducers.h"

namespace app_state {
namespace {

using Texts = std::vector<std::string>;

// The sign is tested before the cast, so a negative index is never turned into a large unsigned
// one.
bool inRange(Int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

// The entry at `from` removed and put at `to` of the shortened list; none
// when either index is outside the list.
std::optional<Texts> moved(const Texts& list, Int from, Int to) {
  // `to` counts in the list after the removal: moving 0 to 2 in A, B, C, D first leaves B, C, D
  // and then gives B, C, A, D. The largest `to` allowed, 3 here, is the end of the shortened list,
  // so the insert position is always valid.
  if (!inRange(from, list.size()) || !inRange(to, list.size())) return std::nullopt;
  Texts result = list;
  std::string entry = std::move(result[static_cast<std::size_t>(from)]);
  result.erase(result.begin() + from);
  result.insert(result.begin() + to, std::move(entry));
  return result;
}

// Room for the extra entry is reserved before the copy, so that push_back need not move the texts
// again. Duplicates and empty texts are added like any other.
Texts appended(const Texts& list, const std::string& entry) {
  Texts result;
  result.reserve(list.size() + 1);
  result = list;
  result.push_back(entry);
  return result;
}

// None, rather than an unchanged copy, lets the delete branches return the very record they were
// given.
std::optional<Texts> without(const Texts& list, Int index) {
  if (!inRange(index, list.size())) return std::nullopt;
  Texts result = list;
  result.erase(result.begin() + index);
  return result;
}

}  // namespace

PersistenceStatePtr persistenceReducer(const PersistenceStatePtr& p, const Action& action) {
  return std::visit(
      [&p](const auto& a) -> PersistenceStatePtr {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, PersistenceSetAutoIncrementAction>) {
          return p->copyWith({.autoIncrementId = a.value});
        } else if constexpr (std::is_same_v<A, PersistenceSetMoveHeadMultipleAction>) {
          // Only the values the action carries are set, each brought into range by the same clamp
          // that loading uses.
          PersistenceState::Changes changes;
          if (a.stepMs) changes.moveHeadStepMs = PersistenceState::clampMoveHeadStepMs(*a.stepMs);
          if (a.count) changes.moveHeadCount = PersistenceState::clampMoveHeadCount(*a.count);
          return p->copyWith(std::move(changes));
        } else if constexpr (std::is_same_v<A, PersistenceSetLastConnectedPortAction>) {
          return p->copyWith({.lastConnectedPort = a.portName});
        } else if constexpr (std::is_same_v<A, PersistenceClearPrintCountAction>) {
          // The counter runs down from the capacity, so clearing it means setting it back to the
          // full capacity, with the level at 100 to match.
          return p->copyWith({.printCounter = p->inkCartridgeCapacityInPrints, .inkCartridgeLevelInPercent = 100});
        } else if constexpr (std::is_same_v<A, PersistenceIncreasePrintCountAction>) {
          // The level is worked out from the lowered counter and stored in the same copy, so the
          // two change together: a counter of 500 becomes 499, and the percentage is that of 499.
          const Int counter = p->printCounter - 1;
          return p->copyWith({.printCounter = counter,
                              .inkCartridgeLevelInPercent = inkLevelPercent(counter, p->inkCartridgeCapacityInPrints)});
        } else if constexpr (std::is_same_v<A, ChangePressureSensorActiveAction>) {
          return p->copyWith({.pressureSensorActive = a.value});
        } else if constexpr (std::is_same_v<A, PasswordSuccessAction>) {
          return p->copyWith({.passwordSuccess = a.value});
        } else if constexpr (std::is_same_v<A, ShowMoreSettingsAction>) {
          return p->copyWith({.showMoreSettings = a.showMoreSettings});
        } else if constexpr (std::is_same_v<A, AddItemsAction>) {
          return p->copyWith({.items = appended(p->items, a.item)});
        } else if constexpr (std::is_same_v<A, AddSubItemsAction>) {
          return p->copyWith({.subItems = appended(p->subItems, a.subItem)});
        } else if constexpr (std::is_same_v<A, AddContractItemsAction>) {
          return p->copyWith({.contractItems = appended(p->contractItems, a.items)});
        } else if constexpr (std::is_same_v<A, DeleteItemsAction>) {
          auto list = without(p->items, a.index);
          return list ? p->copyWith({.items = std::move(list)}) : p;
        } else if constexpr (std::is_same_v<A, DeleteSubItemsAction>) {
          auto list = without(p->subItems, a.index);
          return list ? p->copyWith({.subItems = std::move(list)}) : p;
        } else if constexpr (std::is_same_v<A, DeleteContractItemsAction>) {
          auto list = without(p->contractItems, a.index);
          return list ? p->copyWith({.contractItems = std::move(list)}) : p;
        } else if constexpr (std::is_same_v<A, MoveItemAction>) {
          // An ID keeps its subtitle: both lists move together, and only
          // while they are of the same length.
          if (p->items.size() != p->subItems.size()) return p;
          // The lists are of equal length here, so indices that pass for the items pass for the
          // subtitles too, and the second move cannot give none.
          auto items = moved(p->items, a.from, a.to);
          if (!items) return p;
          return p->copyWith({.items = std::move(items), .subItems = moved(p->subItems, a.from, a.to)});
        } else if constexpr (std::is_same_v<A, MoveContractItemAction>) {
          auto list = moved(p->contractItems, a.from, a.to);
          return list ? p->copyWith({.contractItems = std::move(list)}) : p;
        } else if constexpr (std::is_same_v<A, UpdateContractItemsAction>) {
          Texts list = p->contractItems;
          // An index outside the list changes no text.
          if (inRange(a.index, list.size())) list[static_cast<std::size_t>(a.index)] = a.contractItem;
          return p->copyWith({.contractItems = std::move(list)});
        } else {
          return p;
        }
      },
      action);
}

}  // namespace app_state
