#pragma once

#include <string>

#include <QObject>

#include "testing/module_link.h"

namespace testing_support {

// An XBee radio modem in transparent mode on the far end of the printer
// port: "+++" enters command mode (answer "OK"), "ATDL"/"ATMY" give the
// registers, "ATCN" leaves. Answers end with `lineEnd`.
class SimulatedRadio : public QObject {
  Q_OBJECT

 public:
  explicit SimulatedRadio(ModuleLink& link, QObject* parent = nullptr);

  std::string dl = "1A2B";
  std::string my = "5";  // "ERROR" to refuse
  std::string lineEnd = "\r";
  // Sends each answer in two chunks: its first character, then the rest.
  bool splitAnswers = false;
  // Answers nothing.
  bool silent = false;

  bool inCommandMode() const { return _commandMode; }
  // Everything received, as text.
  const std::string& received() const { return _received; }

 private:
  void onBytes(const Bytes& chunk);
  void answer(const std::string& text);

  ModuleLink& _link;
  std::string _received;
  std::string _pending;
  bool _commandMode = false;
};

}  // namespace testing_support
