#pragma once

// What the workspace dialog tests share: file dialogs that answer as the
// test says (and can be held open), and the recorded process exits.

#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "foundation/async.h"
#include "platform/file_dialogs.h"

namespace workspace_tests {

class ScriptedFileDialogs final : public platform::FileDialogs {
 public:
  QCoro::Task<std::optional<QString>> openFile(QWidget*, QString, QStringList filters, QString) override {
    ++opened;
    lastFilters = filters;
    co_return openAnswer;
  }
  QCoro::Task<std::optional<QString>> saveFile(QWidget*, QString, QString suggestedName, QStringList filters,
                                               QString) override {
    suggested.push_back(suggestedName);
    lastFilters = filters;
    if (hold) {
      std::shared_ptr<foundation::Pending<void>> pending = hold;
      auto held = pending->wait();
      co_await std::move(held);
    }
    std::optional<QString> answer = saveAnswer;
    co_return answer;
  }

  std::optional<QString> openAnswer;
  std::optional<QString> saveAnswer;
  // While set, a save dialog stays open until it is completed.
  std::shared_ptr<foundation::Pending<void>> hold;
  int opened = 0;
  QStringList suggested;
  QStringList lastFilters;
};

}  // namespace workspace_tests
