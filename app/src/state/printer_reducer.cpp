/*
 * Computes the next printer state from the current one and an action, leaving the records passed
 * in untouched. printerReducer tries the actions on the printer's own fields first, then hands the
 * action to the marking, print-head and style reducers and compares the pointers they return. A
 * slice that comes back as the same pointer counts as unchanged, and when all three do, the
 * current printer is returned. Marking IDs are advanced by decimal arithmetic on their text, so no
 * integer type limits their length.
 */
#include <cctype>

#include "state/reducers.h"

namespace app_state {
namespace {

// A fixed set of characters, so trimming an ID does not depend on the locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Adds one to a decimal magnitude (digits only, no leading zeros but "0").
std::string plusOne(std::string digits) {
  // Carries from the last digit: in "1299" both nines turn to 0, then the 2 becomes 3 and "1300"
  // is returned.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return digits;
    }
    *it = '0';
  }
  // Reached only when each digit was 9: "99" is "00" by now and becomes "100".
  return "1" + digits;
}

// Takes one from a decimal magnitude above zero.
std::string minusOne(std::string digits) {
  // Borrows from the last digit: "1000" turns into "0999", and the leading zero is cut off below.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '0') {
      --*it;
      break;
    }
    *it = '9';
  }
  const auto firstNonZero = digits.find_first_not_of('0');
  // "1" has become "0", which holds no other digit, so zero is given as "0" and not as empty text.
  return firstNonZero == std::string::npos ? "0" : digits.substr(firstNonZero);
}

// Null means that the action sets no style value; styleReducer relies on this to keep its record.
TextFormatPtr setStyleValue(const TextFormatPtr& format, const Action& action) {
  if (const auto* a = std::get_if<SetFontAction>(&action)) return format->copyWith({.font = a->value});
  if (const auto* a = std::get_if<SetBoldLevelAction>(&action)) return format->copyWith({.boldLevel = a->value});
  if (const auto* a = std::get_if<SetPixelWidthAction>(&action)) {
    // Pixel and column width limit each other, so setting either one adjusts the pair. With a
    // column of 1000 the limit is (1000 - 301) / 50 * 50 = 650, and a pixel width of 800 is
    // lowered to that.
    return withColumnPixelGap(format->copyWith({.pixelWidth = a->value}));
  }
  if (const auto* a = std::get_if<SetSpaceWidthAction>(&action)) return format->copyWith({.spaceWidth = a->value});
  if (const auto* a = std::get_if<SetColumnWidthAction>(&action)) {
    return withColumnPixelGap(format->copyWith({.columnWidth = a->value}));
  }
  if (const auto* a = std::get_if<SetPrintSpeedAction>(&action)) return format->copyWith({.printSpeed = a->value});
  if (const auto* a = std::get_if<SetTiltHeadAction>(&action)) return format->copyWith({.tiltHead = a->value});
  return nullptr;
}

}  // namespace

std::optional<std::string> nextMarkingId(const std::string& id) {
  std::size_t begin = 0;
  std::size_t end = id.size();
  while (begin < end && isBlank(id[begin])) ++begin;
  while (end > begin && isBlank(id[end - 1])) --end;
  bool negative = false;
  if (begin < end && (id[begin] == '+' || id[begin] == '-')) {
    negative = id[begin] == '-';
    ++begin;
  }
  // Blank text and a lone sign stop here; otherwise the empty digits would be taken for zero below
  // and give "1".
  if (begin == end) return std::nullopt;
  for (std::size_t i = begin; i < end; ++i) {
    // The cast matters because std::isdigit is undefined for a negative char other than EOF.
    if (!std::isdigit(static_cast<unsigned char>(id[i]))) return std::nullopt;
  }
  std::string digits = id.substr(begin, end - begin);
  const auto firstNonZero = digits.find_first_not_of('0');
  digits = firstNonZero == std::string::npos ? "0" : digits.substr(firstNonZero);
  // The number after a negative one has the smaller magnitude: "-10" gives "-9". "-0" counts as
  // zero and gives "1", which also keeps zero away from minusOne.
  if (!negative || digits == "0") return plusOne(digits);
  const std::string magnitude = minusOne(digits);
  return magnitude == "0" ? magnitude : "-" + magnitude;
}

StyleStatePtr styleReducer(const StyleStatePtr& style, const Action& action) {
  TextFormatPtr format = setStyleValue(style->textFormat, action);
  if (!format) return style;
  return style->copyWith(std::move(format));
}

MarkingStatePtr markingReducer(const MarkingStatePtr& marking, const Action& action) {
  if (const auto* a = std::get_if<SetMarkingIdAction>(&action)) {
    // An equal value returns the same pointer, so printerReducer sees no change.
    return a->id == marking->id ? marking : marking->copyWith({.id = a->id});
  }
  if (const auto* a = std::get_if<SetMarkingContractorAction>(&action)) {
    return a->contractor == marking->contractor ? marking : marking->copyWith({.contractor = a->contractor});
  }
  if (std::holds_alternative<IncreaseMarkingIdAction>(action)) {
    auto next = nextMarkingId(marking->id);
    // An ID that is not a whole number stays as it is.
    return next ? marking->copyWith({.id = std::move(next)}) : marking;
  }
  if (const auto* a = std::get_if<SetActiveLogoAction>(&action)) return marking->copyWith({.activeLogo = a->activeLogo});
  if (const auto* a = std::get_if<SetMarkingLogoAction>(&action)) return marking->copyWith({.logoName = a->logoName});
  if (const auto* a = std::get_if<SetMarkingModeAction>(&action)) return marking->copyWith({.isQuorvane = a->isQuorvane});
  if (const auto* a = std::get_if<PrintCompletedAction>(&action)) {
    // copyWith could not clear `error`, as none keeps the old value there; a success after a
    // failure would still show the failure's code.
    return marking->withPrintCompleted(a->row1, a->row2, a->error, a->completedAt);
  }
  return marking;
}

PrintHeadStatePtr printHeadReducer(const PrintHeadStatePtr& head, const Action& action) {
  if (const auto* a = std::get_if<PrintHeadNozzleAction>(&action)) return head->copyWith({.nozzles = a->nozzle});
  // The new value comes from the state and not from the action, so two of these in a row restore
  // the flag.
  if (std::holds_alternative<PrintHeadMoveHeadAction>(action)) return head->copyWith({.moveHead = !head->moveHead});
  if (std::holds_alternative<PrintHeadCleanOneTimeAction>(action)) {
    return head->copyWith({.cleanOneTime = !head->cleanOneTime});
  }
  if (std::holds_alternative<PrintHeadCleanNozzlesAction>(action)) return head->copyWith({});
  if (const auto* a = std::get_if<NozzlesToAdjustAction>(&action)) {
    return head->copyWith({.adjustNozzleOne = a->nozzleOne, .adjustNozzleTwo = a->nozzleTwo});
  }
  if (std::holds_alternative<AdjustNozzleAction>(action)) return head->copyWith({.adjust = !head->adjust});
  return head;
}

PrinterStatePtr printerReducer(const PrinterStatePtr& printer, const Action& action) {
  if (std::holds_alternative<PrinterDisconnectedAction>(action)) return printer->copyWith({.connected = false});
  if (std::holds_alternative<PrinterConnectedAction>(action)) return printer->copyWith({.connected = true});
  if (const auto* a = std::get_if<PrinterInitialStateAction>(&action)) {
    // A given state replaces the printer whole. A null one falls through to the slice reducers,
    // which ignore this action, so the current printer is kept.
    if (a->state) return a->state;
  }
  if (const auto* a = std::get_if<PrinterPowerPlaneSetStateAction>(&action)) {
    // An equal value falls through in the same way and ends with the current printer; the
    // head-home and ink-pressure actions below do likewise.
    if (a->value != printer->powerPlaneActive) return printer->copyWith({.powerPlaneActive = a->value});
  }
  if (const auto* a = std::get_if<PrinterRadiatorActiveAction>(&action)) {
    return printer->copyWith({.radiatorActive = a->value != 0});
  }
  if (const auto* a = std::get_if<PrinterMoveHeadInOutAction>(&action)) {
    return printer->copyWith({.moveHeadInOut = a->value != 0});
  }
  if (const auto* a = std::get_if<PrinterHeadHomeAction>(&action)) {
    if (a->value != printer->headHome) return printer->copyWith({.headHome = a->value});
  }
  if (const auto* a = std::get_if<InkPressureAction>(&action)) {
    if (a->value != printer->inkPressure) return printer->copyWith({.inkPressure = a->value});
  }
  auto marking = markingReducer(printer->marking, action);
  auto printhead = printHeadReducer(printer->printhead, action);
  auto style = styleReducer(printer->style, action);
  // Compares pointers, not contents.
  if (marking == printer->marking && printhead == printer->printhead && style == printer->style) return printer;
  return printer->copyWith({.style = std::move(style), .marking = std::move(marking), .printhead = std::move(printhead)});
}

}  // namespace app_state
