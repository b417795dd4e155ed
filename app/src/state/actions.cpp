/*
 * Gives an action two texts: its bare type name, and a readable form that can include its fields.
 * Both visit the action variant; the readable form picks an overload by the concrete type, and a
 * template catches the types without one. The forms do not follow one pattern: some carry the full
 * type name, some a shorter one and some just a field, so code that compares these texts must use
 * the exact form written here.
 */
#include "state/actions.h"

#include "shared_kernel/text_form.h"

namespace app_state {
namespace {

using shared_kernel::toText;

// "{module_reset_reason: watchdog, module_uptime_s: 12}": texts as they are.
std::string readingsText(const Json& readings) {
  // An object without entries gives "{}".
  std::string text = "{";
  bool first = true;
  for (const auto& [key, value] : readings.items()) {
    if (!first) text += ", ";
    first = false;
    text += key;
    text += ": ";
    // dump() would put a string in quotes and escape it; numbers and other values have no such
    // difference, so 12 stays 12.
    text += value.is_string() ? value.get<std::string>() : value.dump();
  }
  return text + "}";
}

// Fits actions with a static `name` and a single `value` to show. The prefix follows the type's
// name, so renaming that changes the text as well.
template <typename A>
std::string valueForm(const A& action) {
  return std::string(A::name) + "(value: " + toText(action.value) + ")";
}

// For the same argument an ordinary overload wins over the template at the end. A new action type
// therefore compiles without an entry here, but its fields do not show until it gets one.
struct TextFormOf {
  // A fixed text, not built from the type's `name`; the fields are left out.
  std::string operator()(const SystemInformationAction&) const { return "SystemAction { }"; }
  std::string operator()(const PrinterInitAction&) const { return "PrinterInitAction { }"; }
  std::string operator()(const PrinterInitialStateAction&) const { return "PrinterInitialStateAction { }"; }

  std::string operator()(const PrinterPowerPlaneSetStateAction& a) const { return valueForm(a); }
  std::string operator()(const PrinterRadiatorActiveAction& a) const { return valueForm(a); }
  std::string operator()(const PrinterMoveHeadInOutAction& a) const { return valueForm(a); }
  std::string operator()(const PrinterHeadHomeAction& a) const { return valueForm(a); }
  std::string operator()(const InkPressureAction& a) const { return valueForm(a); }
  std::string operator()(const SetFontAction& a) const { return valueForm(a); }
  std::string operator()(const SetBoldLevelAction& a) const { return valueForm(a); }
  std::string operator()(const SetPixelWidthAction& a) const { return valueForm(a); }
  std::string operator()(const SetSpaceWidthAction& a) const { return valueForm(a); }
  std::string operator()(const SetColumnWidthAction& a) const { return valueForm(a); }
  std::string operator()(const SetPrintSpeedAction& a) const { return valueForm(a); }
  std::string operator()(const SetTiltHeadAction& a) const { return valueForm(a); }

  // The port name goes in as it is, without quotes.
  std::string operator()(const ConnectionUserSelectedPortAction& a) const {
    return "ConnectionUserSelectedPortAction(portName: " + a.portName + ")";
  }
  // From here to the arm valve the written prefix leaves out the type's "Action" ending, so it
  // differs from the type name in the code.
  std::string operator()(const ConnectionPortConnectionStateAction& a) const {
    return "ConnectionPortConnectionState(portConnectionState: " + toString(a.portConnectionState) + ")";
  }
  std::string operator()(const ConnectionPortErrorStateAction& a) const {
    return "ConnectionPortErrorState(portErrorState: " + toString(a.portErrorState) + ")";
  }
  std::string operator()(const ConnectionXbeeIdentityReadAction& a) const {
    return "ConnectionXbeeIdentityRead(xbee: " + toText(a.xbee) + ")";
  }
  std::string operator()(const ConnectionModuleFirmwareReadAction& a) const {
    return "ConnectionModuleFirmwareRead(firmware: " + a.firmware.toString() + ")";
  }
  std::string operator()(const ConnectionModuleDiagnosticsReadAction& a) const {
    // readingsText brings its own braces, which gives a text such as
    // "ConnectionModuleDiagnosticsRead({module_uptime_s: 12})".
    return "ConnectionModuleDiagnosticsRead(" + readingsText(a.diagnostics.toReadings()) + ")";
  }
  std::string operator()(const ConnectionModuleArmValveReadAction& a) const {
    return "ConnectionModuleArmValveRead(" + toText(a.armValve) + ")";
  }

  std::string operator()(const PersistenceSetMoveHeadMultipleAction& a) const {
    return "PersistenceSetMoveHeadMultipleAction(stepMs: " + toText(a.stepMs) + ", count: " + toText(a.count) + ")";
  }
  std::string operator()(const MoveItemAction& a) const {
    return "MoveItemAction(from: " + toText(a.from) + ", to: " + toText(a.to) + ")";
  }
  std::string operator()(const MoveContractItemAction& a) const {
    return "MoveContractItemAction(from: " + toText(a.from) + ", to: " + toText(a.to) + ")";
  }
  std::string operator()(const UpdateContractItemsAction& a) const {
    return "UpdateContractItemsAction(index: " + toText(a.index) + ", contractItem: " + a.contractItem + ")";
  }
  // This form and several below name just the field, so the text alone does not tell which action
  // it came from.
  std::string operator()(const AddContractItemsAction& a) const { return "items: " + a.items; }
  std::string operator()(const ShowMoreSettingsAction& a) const {
    return "showMoreSettings: " + toText(a.showMoreSettings);
  }
  std::string operator()(const ChangePressureSensorActiveAction& a) const {
    return "ChangePressureSensorActive: " + toText(a.value);
  }
  std::string operator()(const PasswordSuccessAction& a) const { return "PasswordSuccessAction: " + toText(a.value); }
  std::string operator()(const PrintHeadCleanNozzlesAction& a) const {
    // The separator goes before each element but the first: two elements a and b give "payLoad:
    // [a, b]", and an empty list gives "payLoad: []".
    std::string list = "[";
    for (std::size_t i = 0; i < a.payLoad.size(); ++i) {
      if (i > 0) list += ", ";
      list += toText(a.payLoad[i]);
    }
    return "payLoad: " + list + "]";
  }
  std::string operator()(const PrintHeadMoveHeadAction& a) const { return "moveHead: " + toText(a.moveHead); }
  std::string operator()(const PrintHeadNozzleAction& a) const { return "nozzle: " + toText(a.nozzle); }
  std::string operator()(const PrintHeadCleanOneTimeAction& a) const {
    return "cleanOneTime: " + toText(a.cleanOneTime);
  }
  std::string operator()(const AdjustNozzleAction& a) const { return "adjust: " + toText(a.adjust); }
  std::string operator()(const NozzlesToAdjustAction& a) const {
    return "nozzleOne: " + toText(a.nozzleOne) + ", nozzleTwo: " + toText(a.nozzleTwo);
  }

  // Every other action: its type name.
  template <typename A>
  std::string operator()(const A&) const {
    // Receives the name alone, so no field of the action can appear in the text.
    return defaultTextForm(A::name);
  }
};

}  // namespace

std::string_view actionName(const Action& action) {
  // decay_t strips the const and the reference from the visited type, since a static member cannot
  // be named through a reference type. The view refers to that static name, not to `action`, so it
  // stays valid after the action is gone.
  return std::visit([](const auto& a) { return std::decay_t<decltype(a)>::name; }, action);
}

// TextFormOf has no state, so a fresh one for each call is enough.
std::string toString(const Action& action) { return std::visit(TextFormOf{}, action); }

}  // namespace app_state
