/*
 * Plays the modem's side of a text dialogue: incoming bytes gather in `_pending` until they hold
 * "+++" or a whole command, and each reply goes back through answer().
 */
#include "testing/radio_simulator.h"

namespace testing_support {

SimulatedRadio::SimulatedRadio(ModuleLink& link, QObject* parent) : QObject(parent), _link(link) {
  connect(&_link, &ModuleLink::received, this, &SimulatedRadio::onBytes);
}

void SimulatedRadio::answer(const std::string& text) {
  if (silent) return;
  const std::string line = text + lineEnd;
  if (splitAnswers && line.size() > 1) {
    _link.send(Bytes(line.begin(), line.begin() + 1));
    _link.send(Bytes(line.begin() + 1, line.end()));
  } else {
    _link.send(Bytes(line.begin(), line.end()));
  }
}

void SimulatedRadio::onBytes(const Bytes& chunk) {
  const std::string text(chunk.begin(), chunk.end());
  _received += text;
  _pending += text;
  if (!_commandMode) {
    // Searching the gathered text, not the chunk, finds a "+++" that arrives in pieces; clearing
    // it drops whatever came along with it.
    if (_pending.find("+++") != std::string::npos) {
      _pending.clear();
      _commandMode = true;
      answer("OK");
    }
    return;
  }
  // One chunk may hold several commands or part of one; text after the last carriage return waits
  // for the next chunk.
  for (std::size_t cr; (cr = _pending.find('\r')) != std::string::npos;) {
    const std::string command = _pending.substr(0, cr);
    _pending.erase(0, cr + 1);
    if (command == "ATDL") {
      answer(dl);
    } else if (command == "ATMY") {
      answer(my);
    } else if (command == "ATCN") {
      _commandMode = false;
      answer("OK");
    } else {
      answer("ERROR");
    }
  }
}

}  // namespace testing_support
