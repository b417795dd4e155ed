/*
 * Turns presses of the print keys into prints on the serial printer, one at a time and in the
 * order pressed. The key handlers filter a press by the store's state and queue it; a single
 * serving coroutine takes presses off the queue and runs each to its end before the next. Plain
 * prints send the marking's text and then count it, while a Quorvane marking must first be
 * recorded with its session, position and link before its text is sent. Outcomes go back to the
 * store as actions.
 */
#include "chains/print.h"

#include "chains/printer_chain.h"
#include "foundation/async.h"
#include "foundation/error.h"
#include "local_db/database_worker.h"

namespace app_chains {

using namespace app_state;

namespace {

// What a failed print is told by: the stable code of its failure (a
// foundation::CodedError's), never its message, which is for the log. The
// print strip shows the code's text in the operator's language.
std::string failureCode(const std::exception& error) {
  // Matched on the dynamic type, so the exception has to arrive by reference as caught; a sliced
  // copy would lose its code. Other exceptions, a std::runtime_error for instance, get the unknown
  // code.
  if (const auto* coded = dynamic_cast<const foundation::CodedError*>(&error)) return coded->code();
  return std::string(print_failures::unknown);
}

}  // namespace

// ---------------------------------------------------------------- print text

const ContractorLogo& logoOf(const MarkingState& marking) { return ContractorLogo::byName(marking.logoName); }

// The glyph stands directly before the contractor and a line feed parts the two rows: glyph G,
// contractor 123 and ID 45 give "G123\n45", or "123\n45" with the logo off. A given contractor
// replaces the marking's own, even when it is an empty string.
std::string printText(const MarkingState& marking, const std::optional<std::string>& contractor) {
  std::string text = marking.activeLogo ? logoOf(marking).glyph : std::string();
  text += contractor ? *contractor : marking.contractor;
  text += '\n';
  text += marking.id;
  return text;
}

// ---------------------------------------------------------------- the prints

QCoro::Task<> PrinterChain::printOn(std::shared_ptr<communication::SerialPrinterService> service, std::string text) {
  // The text must be set before the print is executed. A failed set throws out of here, so the
  // print command is not sent.
  auto setting = service->meta().printString.set(text);
  co_await std::move(setting);
  auto printing = service->meta().print.execute(text);
  co_await std::move(printing);
}

// No error means success; otherwise the error is a stable code, not the exception's message. The
// time is that of this call, not of the key press.
void PrinterChain::completed(std::string row1, std::string row2, std::optional<std::string> error) {
  emitAction(PrintCompletedAction{std::move(row1), std::move(row2), std::move(error), _c.clock.nowLocal()});
}

void PrinterChain::onPrint(const ContextPtr&, const PrinterPrintAction& press) {
  // Only a question that showed as the key went down is answered.
  if (press.questionShowing && services().answerAssortment()) {
    _c.log.i("Printer middleware : the press answered the assortment question");
    return;
  }
  const AppStatePtr state = _store->state();
  // Tested after the question, so a press can still answer it while the power plane is inactive.
  if (!state->printer->powerPlaneActive) return;
  // The kind of print is fixed at the press, but its text is read only when its turn comes, so a
  // marking changed in the meantime is printed as changed.
  queuePress(state->printer->marking->isQuorvane ? Press::uniqueLog : Press::print);
}

// Prints the current ID under the first collected contract number instead of the marking's
// contractor. It does not apply to a Quorvane marking, whose rows come from the print services.
void PrinterChain::onSecondPrint(const ContextPtr&) {
  const AppStatePtr state = _store->state();
  if (!state->printer->powerPlaneActive || state->printer->marking->isQuorvane) return;
  if (state->persistenceState->contractItems.empty()) {
    _c.log.w("Printer middleware : second print with no contract number in the collection");
    return;
  }
  queuePress(Press::secondPrint);
}

void PrinterChain::queuePress(Press press) {
  _presses.push_back(press);
  if (_servingPresses) return;
  // Set before servePresses() is called: a QCoro task starts running at once and may end without
  // suspending, for instance with no connection. Setting the flag afterwards would leave it true
  // with no loop running, and later presses would only pile up.
  _servingPresses = true;
  foundation::startDetached(servePresses(), "Printer middleware : print");
}

QCoro::Task<> PrinterChain::servePresses() {
  const auto life = _lifetime.token();
  while (life && !_presses.empty()) {
    const Press press = _presses.front();
    // Taken off before it is served, so presses arriving during the print line up behind it and
    // are seen by the next loop test.
    _presses.pop_front();
    // A press that waited prints on the connection of its turn; without one
    // the waiting presses are dropped, as the key does nothing then.
    const ContextPtr context = _context;
    if (!context || !context->subscribed) {
      _presses.clear();
      // Leaves the loop rather than the coroutine, so that the flag below is still cleared and a
      // later press can start a new loop.
      break;
    }
    // Whatever happens in a press, it ends its turn and the next one is served.
    std::optional<std::string> failure;
    std::string code;
    try {
      auto serving = serveOne(context, press);
      co_await std::move(serving);
    } catch (const std::exception& e) {
      failure = e.what();
      code = failureCode(e);
    } catch (...) {
      failure = "unknown failure";
      code = print_failures::unknown;
    }
    // The chain may have been destroyed during the await; the log, the queue and the flag are
    // members and must not be touched then.
    if (!life) co_return;
    if (failure) {
      _c.log.e("Printer middleware : print error " + *failure);
      // The rows are empty because the text of a press is known only inside its own print
      // function.
      completed("", "", code);
    }
  }
  // Nothing suspends between finding the queue empty and this line, so a press on the same thread
  // cannot slip in and be left waiting.
  if (life) _servingPresses = false;
}

QCoro::Task<> PrinterChain::serveOne(ContextPtr context, Press press) {
  const AppStatePtr state = _store->state();
  // Switched off while the press waited: nothing is printed.
  if (!state->printer->powerPlaneActive) co_return;
  switch (press) {
    case Press::print: {
      auto printing = print(std::move(context));
      co_await std::move(printing);
      break;
    }
    case Press::secondPrint: {
      // The collection is tested again because it may have been emptied while the press waited,
      // and secondPrint() takes its front without a test.
      if (state->persistenceState->contractItems.empty()) co_return;
      auto printing = secondPrint(std::move(context));
      co_await std::move(printing);
      break;
    }
    case Press::uniqueLog: {
      auto printing = printQuorvaneMarking(std::move(context));
      co_await std::move(printing);
      break;
    }
  }
}

QCoro::Task<> PrinterChain::print(ContextPtr context) {
  const MarkingState& marking = *_store->state()->printer->marking;
  const std::string text = printText(marking);
  _c.log.i("Printer middleware : print string [" + text + "]");
  auto printing = printAndCount(std::move(context), marking.contractor, marking.id, text, "print error ", marking.id);
  co_await std::move(printing);
}

QCoro::Task<> PrinterChain::secondPrint(ContextPtr context) {
  const AppStatePtr state = _store->state();
  const std::string first = state->persistenceState->contractItems.front();
  const std::string text = printText(*state->printer->marking, first);
  _c.log.i("Printer middleware : second print string [" + text + "]");
  const std::string id = state->printer->marking->id;
  auto printing = printAndCount(std::move(context), first, id, text, "second print error ", id);
  co_await std::move(printing);
}

// Shared by both plain prints. Callers pass the marking's ID twice: as the row to report and as
// the ID that decides on the increase. Exceptions not derived from std::exception pass through to
// servePresses().
QCoro::Task<> PrinterChain::printAndCount(ContextPtr context, std::string row1, std::string row2, std::string text,
                                          std::string errorLine, std::string printedId) {
  const auto life = _lifetime.token();
  std::optional<std::string> failure;
  std::string code;
  try {
    auto printing = printOn(context->service, text);
    co_await std::move(printing);
  } catch (const std::exception& e) {
    failure = e.what();
    code = failureCode(e);
  }
  if (!life) co_return;
  if (failure) {
    // Nothing was printed: the ID stays and the print is not counted.
    _c.log.e("Printer middleware : " + errorLine + *failure);
    completed(std::move(row1), std::move(row2), code);
    co_return;
  }
  // Read afresh after the print, since the earlier snapshot cannot show an edit. With 41 printed
  // and 41 still in the store the ID is increased; if the operator has typed 90 meanwhile, 90
  // stays.
  const AppStatePtr state = _store->state();
  // An ID typed while printing is the next one to print: it is not increased.
  if (state->persistenceState->autoIncrementId && state->printer->marking->id == printedId)
    emitAction(IncreaseMarkingIdAction{});
  emitAction(PersistenceIncreasePrintCountAction{});
  completed(std::move(row1), std::move(row2), std::nullopt);
}

QCoro::Task<> PrinterChain::printQuorvaneMarking(ContextPtr context) {
  const auto life = _lifetime.token();
  // 0. No marking can be recorded without the database: nothing is printed,
  // and the operator is told why (the text of the code).
  if (services().databaseClosed()) {
    _c.log.e("Printer middleware : no tag print, the database is closed");
    // Read only for the report; with no text held, the failure is reported with empty rows.
    const std::optional<shared_kernel::MarkingText> shown = services().markingText();
    completed(shown ? shown->row1 : std::string(), shown ? shown->tag : std::string(),
              std::string(local_db::DatabaseClosedException::kCode));
    co_return;
  }
  // 1. The pair to print.
  const std::optional<shared_kernel::MarkingText> pair = services().markingText();
  if (!pair) {
    _c.log.e("Printer middleware : no next tag found");
    co_return;
  }
  // A step that fails outside its own guard ends the press with the reason.
  std::optional<std::string> failure;
  std::string code;
  try {
    // The pair is passed as a copy, because its rows are still needed below to report a failure.
    auto marking = markUniqueLog(std::move(context), *pair);
    co_await std::move(marking);
  } catch (const std::exception& e) {
    failure = e.what();
    code = failureCode(e);
  }
  // Failures that markUniqueLog() handles are reported there and it returns normally, so they do
  // not reach this point and are not reported twice.
  if (!life || !failure) co_return;
  _c.log.e("Printer middleware : Quorvane print error " + *failure);
  completed(pair->row1, pair->tag, code);
}

// The order of the steps is the rule here: session, position and organization, link, record,
// print, next tag, upload. Each early return before the print leaves the tag unspent, as the next
// one is drawn only after recording.
QCoro::Task<> PrinterChain::markUniqueLog(ContextPtr context, shared_kernel::MarkingText pair) {
  const auto life = _lifetime.token();
  PrintServices& s = services();

  // 2. The print text.
  const std::string text = pair.row1 + "\n" + pair.tag;
  _c.log.i("Printer middleware : Quorvane print string [" + text + "]");
  // Copied before the first await, for comparison after the print. The ID is not part of this
  // text, yet a successful print can still increase it.
  const std::string idAtStart = _store->state()->printer->marking->id;

  // 3. The active session.
  std::optional<shared_kernel::HarvestObjectSession> session;
  try {
    auto asking = s.activeSession();
    session = co_await std::move(asking);
  } catch (const std::exception& e) {
    if (!life) co_return;
    _c.log.e(std::string("Printer middleware : no active session: ") + e.what());
    completed(pair.row1, pair.tag, failureCode(e));
    co_return;
  }
  if (!life) co_return;
  if (!session) {
    _c.log.e("Printer middleware : no tag print, no active harvest-object session");
    completed(pair.row1, pair.tag, std::string(print_failures::noHarvestObject));
    co_return;
  }

  // 4. Position and organization.
  const std::optional<shared_kernel::Position> position = s.currentPosition();
  std::optional<std::int64_t> organizationId;
  if (position) {
    // Not guarded here: an exception from this lookup ends the press through the handler in
    // printQuorvaneMarking().
    auto asking = s.organizationIdForHarvestObject(session->harvestObjectId);
    organizationId = co_await std::move(asking);
    if (!life) co_return;
  }
  if (!position || !organizationId) {
    _c.log.e("Printer middleware : no position found");
    co_return;
  }

  // 5, 6. Link and record; nothing is printed unless the marking is recorded.
  shared_kernel::MarkingLink link;
  // Declared outside the guard because completing the marking and asking for the assortment both
  // need it later.
  shared_kernel::MarkingId markingId;
  try {
    auto linking = s.linkForMarking(*position);
    // The link comes before the record, which stores its load and assortment key.
    link = co_await std::move(linking);
    if (!life) co_return;
    shared_kernel::NewMarking marking{.organizationId = *organizationId,
                                      .harvestObjectId = session->harvestObjectId,
                                      .harvestSubObjectId = session->harvestSubObjectId,
                                      .markingRow1 = pair.row1,
                                      .markingRow2 = pair.tag,
                                      .location = {position->latitude, position->longitude},
                                      .markingInitiatedAt = _c.clock.nowLocal(),
                                      .forwarderLoadId = link.loadId,
                                      .assortmentKey = link.assortmentKey};
    auto recording = s.recordMarking(std::move(marking));
    markingId = co_await std::move(recording);
  } catch (const std::exception& e) {
    if (!life) co_return;
    _c.log.e(std::string("Printer middleware : marking not recorded: ") + e.what());
    completed(pair.row1, pair.tag, failureCode(e));
    co_return;
  }
  if (!life) co_return;

  // 7. Print, count, complete, next tag, assortment question.
  bool printed = false;
  std::optional<std::string> failure;
  std::string code;
  try {
    auto printing = printOn(context->service, text);
    co_await std::move(printing);
    if (!life) co_return;
    // Set as soon as the printer has finished, so a later failure in this block is told apart from
    // a failed print.
    printed = true;
    const AppStatePtr state = _store->state();
    if (state->persistenceState->autoIncrementId && state->printer->marking->id == idAtStart)
      emitAction(IncreaseMarkingIdAction{});
    emitAction(PersistenceIncreasePrintCountAction{});
    completed(pair.row1, pair.tag, std::nullopt);
    // Completion carries its own time, separate from the initiation time stored with the record
    // before printing.
    auto completing = s.completeMarking(_c.clock.nowLocal(), markingId);
    co_await std::move(completing);
    if (!life) co_return;
  } catch (const std::exception& e) {
    if (!life) co_return;
    failure = e.what();
    code = failureCode(e);
  }
  // The recorded tag is spent whether or not it was printed: the next press
  // must never print it again.
  try {
    auto drawing = s.nextTagForHarvestObject(session->harvestObjectId, session->harvestSubObjectId, pair.row1);
    const std::string next = co_await std::move(drawing);
    if (!life) co_return;
    // The first row stays and only the tag changes. Waiting presses read this pair at their turn,
    // which comes after this function has ended.
    s.setMarkingText(shared_kernel::MarkingText{pair.row1, next});
    // Asked only when the link left the assortment open and there is a choice: three candidates
    // and no key ask, one candidate or a known key does not. A failed print or completion also
    // rules it out.
    if (printed && !failure && !link.assortmentKey && link.candidates.size() >= 2)
      s.askAssortment(link.candidates, session->harvestObjectId, markingId);
  } catch (const std::exception& e) {
    if (!life) co_return;
    // The first failure is kept: if the print failed and drawing the tag fails too, the operator
    // is told of the print.
    if (!failure) {
      failure = e.what();
      code = failureCode(e);
    }
  }
  if (failure) {
    _c.log.e("Printer middleware : Quorvane print error " + *failure);
    completed(pair.row1, pair.tag, code);
  }

  // 8. Upload in the background.
  foundation::startDetached(pushMarking(link.loadId.has_value()), "Printer middleware : push marking");
}

// Runs detached, so the next press does not wait for the upload. With a load, the forwarding
// outbox is drained first, and if that throws, the marking outbox is not tried in this run. A
// failure is only logged, as the print itself has already been reported.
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
