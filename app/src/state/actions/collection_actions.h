#pragma once

// The ID and contract collections' actions.

#include <string>

#include "state/actions/action_declaration.h"
#include "state/record_support.h"

namespace app_state {

struct AddItemsAction {
  std::string item{};
  APP_STATE_ACTION(AddItemsAction);
};
struct AddSubItemsAction {
  std::string subItem{};
  APP_STATE_ACTION(AddSubItemsAction);
};
// Removes entry `index` of the ID collection (nothing when out of range).
struct DeleteItemsAction {
  Int index = 0;
  APP_STATE_ACTION(DeleteItemsAction);
};
// Removes entry `index` of the ID subtitles (nothing when out of range).
struct DeleteSubItemsAction {
  Int index = 0;
  APP_STATE_ACTION(DeleteSubItemsAction);
};
// Moves an ID and its subtitle; `to` is a position in the list without the
// moved entry.
struct MoveItemAction {
  Int from = 0;
  Int to = 0;
  APP_STATE_ACTION(MoveItemAction);
};
struct AddContractItemsAction {
  std::string items{};  // one contract text
  APP_STATE_ACTION(AddContractItemsAction);
};
// Removes entry `index` of the contract collection (nothing when out of range).
struct DeleteContractItemsAction {
  Int index = 0;
  APP_STATE_ACTION(DeleteContractItemsAction);
};
struct MoveContractItemAction {
  Int from = 0;
  Int to = 0;
  APP_STATE_ACTION(MoveContractItemAction);
};
struct UpdateContractItemsAction {
  Int index = 0;
  std::string contractItem{};
  APP_STATE_ACTION(UpdateContractItemsAction);
};

}  // namespace app_state
