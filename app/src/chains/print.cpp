#include "chains/print.h"

#include "chains/printer_chain.h"
#include "foundation/async.h"

namespace app_chains {

using namespace app_state;

// ---------------------------------------------------------------- print text

const ContractorLogo& logoOf(const MarkingState& marking) { return ContractorLogo::byName(marking.logoName); }

std::string printText(const MarkingState& marking, const std::optional<std::string>& contractor) {
  std::string text = marking.activeLogo ? logoOf(marking).glyph : std::string();
  text += contractor ? *contractor : marking.contractor;
  text += '\n';
  text += marking.id;
  return text;
}

PrintServices& PrintServices::none() {
  static PrintServices services;
  return services;
}

// ---------------------------------------------------------------- the prints

QCoro::Task<> PrinterChain::printOn(std::shared_ptr<communication::SerialPrinterService> service, std::string text) {
  auto setting = service->meta().printString.set(text);
  co_await std::move(setting);
  auto printing = service->meta().print.execute(text);
  co_await std::move(printing);
}

void PrinterChain::completed(std::string row1, std::string row2, std::optional<std::string> error) {
  emitAction(PrintCompletedAction{std::move(row1), std::move(row2), std::move(error), _c.clock.nowLocal()});
}

void PrinterChain::onPrint(const ContextPtr& context) {
  if (services().answerAssortment()) return;
  const AppStatePtr state = _store->state();
  if (!state->printer->powerPlaneActive) return;
  if (state->printer->marking->isQuorvane) {
    // Presses are served one after another, so each prints its own tag.
    ++_uniqueLogPresses;
    if (!_servingUniqueLog) foundation::startDetached(serveUniqueLogPresses(), "Printer middleware : unique-log print");
    return;
  }
  foundation::startDetached(print(context), "Printer middleware : print");
}

void PrinterChain::onSecondPrint(const ContextPtr& context) {
  const AppStatePtr state = _store->state();
  if (!state->printer->powerPlaneActive || state->printer->marking->isQuorvane) return;
  if (state->persistenceState->contractItems.empty()) {
    _c.log.w("Printer middleware : second print with no contract number in the collection");
    return;
  }
  foundation::startDetached(secondPrint(context), "Printer middleware : second print");
}

QCoro::Task<> PrinterChain::print(ContextPtr context) {
  const MarkingState& marking = *_store->state()->printer->marking;
  const std::string text = printText(marking);
  _c.log.i("Printer middleware : print string [" + text + "]");
  auto printing = printAndCount(std::move(context), marking.contractor, marking.id, text, "print error ");
  co_await std::move(printing);
}

QCoro::Task<> PrinterChain::secondPrint(ContextPtr context) {
  const AppStatePtr state = _store->state();
  const std::string first = state->persistenceState->contractItems.front();
  const std::string text = printText(*state->printer->marking, first);
  _c.log.i("Printer middleware : second print string [" + text + "]");
  auto printing = printAndCount(std::move(context), first, state->printer->marking->id, text, "second print error ");
  co_await std::move(printing);
}

QCoro::Task<> PrinterChain::printAndCount(ContextPtr context, std::string row1, std::string row2, std::string text,
                                          std::string errorLine) {
  const auto life = _lifetime.token();
  std::optional<std::string> failure;
  try {
    auto printing = printOn(context->service, text);
    co_await std::move(printing);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!life) co_return;
  if (failure) {
    // Nothing was printed: the ID stays and the print is not counted.
    _c.log.e("Printer middleware : " + errorLine + *failure);
    completed(std::move(row1), std::move(row2), failure);
    co_return;
  }
  if (_store->state()->persistenceState->autoIncrementId) emitAction(IncreaseMarkingIdAction{});
  emitAction(PersistenceIncreasePrintCountAction{});
  completed(std::move(row1), std::move(row2), std::nullopt);
}

QCoro::Task<> PrinterChain::serveUniqueLogPresses() {
  const auto life = _lifetime.token();
  _servingUniqueLog = true;
  while (life && _uniqueLogPresses > 0) {
    --_uniqueLogPresses;
    // A press that waited for an earlier one prints on the connection of its turn.
    if (!_context) {
      _uniqueLogPresses = 0;
      break;
    }
    auto printing = printQuorvaneMarking(_context);
    co_await std::move(printing);
  }
  if (life) _servingUniqueLog = false;
}

QCoro::Task<> PrinterChain::printQuorvaneMarking(ContextPtr context) {
  const auto life = _lifetime.token();
  PrintServices& s = services();

  // 1, 2. The pair to print.
  const std::optional<MarkingText> pair = s.markingText();
  if (!pair) {
    _c.log.e("Printer middleware : no next tag found");
    co_return;
  }
  const std::string text = pair->row1 + "\n" + pair->tag;
  _c.log.i("Printer middleware : Quorvane print string [" + text + "]");

  // 3. The active session.
  std::optional<shared_kernel::HarvestObjectSession> session;
  try {
    auto asking = s.activeSession();
    session = co_await std::move(asking);
  } catch (const std::exception& e) {
    if (!life) co_return;
    _c.log.e(std::string("Printer middleware : no active session: ") + e.what());
    completed(pair->row1, pair->tag, std::string(e.what()));
    co_return;
  }
  if (!life) co_return;
  if (!session) {
    completed(pair->row1, pair->tag, std::string("no active harvest-object session"));
    co_return;
  }

  // 4. Position and organization.
  const std::optional<shared_kernel::Position> position = s.currentPosition();
  std::optional<std::int64_t> organizationId;
  if (position) {
    auto asking = s.organizationIdForHarvestObject(session->harvestObjectId);
    organizationId = co_await std::move(asking);
    if (!life) co_return;
  }
  if (!position || !organizationId) {
    _c.log.e("Printer middleware : no position found");
    co_return;
  }

  // 5, 6. Link and record; nothing is printed unless the marking is recorded.
  MarkingLink link;
  shared_kernel::MarkingId markingId;
  try {
    auto linking = s.linkForMarking(*position);
    link = co_await std::move(linking);
    if (!life) co_return;
    MarkingRecord record{link.assortmentKey,
                         link.forwarderLoadId,
                         session->harvestObjectId,
                         session->harvestSubObjectId,
                         _c.clock.nowLocal(),
                         position->latitude,
                         position->longitude,
                         pair->row1,
                         pair->tag,
                         *organizationId};
    auto recording = s.recordMarking(std::move(record));
    markingId = co_await std::move(recording);
  } catch (const std::exception& e) {
    if (!life) co_return;
    _c.log.e(std::string("Printer middleware : marking not recorded: ") + e.what());
    completed(pair->row1, pair->tag, std::string(e.what()));
    co_return;
  }
  if (!life) co_return;

  // 7. Print, count, complete, next tag, assortment question.
  bool printed = false;
  std::optional<std::string> failure;
  try {
    auto printing = printOn(context->service, text);
    co_await std::move(printing);
    if (!life) co_return;
    printed = true;
    if (_store->state()->persistenceState->autoIncrementId) emitAction(IncreaseMarkingIdAction{});
    emitAction(PersistenceIncreasePrintCountAction{});
    completed(pair->row1, pair->tag, std::nullopt);
    auto completing = s.completeMarking(_c.clock.nowLocal(), markingId);
    co_await std::move(completing);
    if (!life) co_return;
  } catch (const std::exception& e) {
    if (!life) co_return;
    failure = e.what();
  }
  // The recorded tag is spent whether or not it was printed: the next press
  // must never print it again.
  try {
    auto drawing = s.nextTagForHarvestObject(session->harvestObjectId, session->harvestSubObjectId, pair->row1);
    const std::string next = co_await std::move(drawing);
    if (!life) co_return;
    s.setMarkingText(MarkingText{pair->row1, next});
    if (printed && !failure && !link.assortmentKey && link.candidateKeys.size() >= 2)
      s.askAssortment(link.candidateKeys, session->harvestObjectId, markingId);
  } catch (const std::exception& e) {
    if (!life) co_return;
    if (!failure) failure = e.what();
  }
  if (failure) {
    _c.log.e("Printer middleware : Quorvane print error " + *failure);
    completed(pair->row1, pair->tag, failure);
  }

  // 8. Upload in the background.
  foundation::startDetached(pushMarking(link.forwarderLoadId.has_value()), "Printer middleware : push marking");
}

QCoro::Task<> PrinterChain::pushMarking(bool hasLoad) {
  const auto life = _lifetime.token();
  PrintServices& s = services();
  foundation::Logger& log = _c.log;
  try {
    if (hasLoad) {
      auto draining = s.drainForwardingOutbox();
      co_await std::move(draining);
    }
    auto draining = s.drainMarkingOutbox();
    co_await std::move(draining);
  } catch (const std::exception& e) {
    if (life) log.w(std::string("Printer middleware : marking kept in the outbox: ") + e.what());
  }
}

}  // namespace app_chains
