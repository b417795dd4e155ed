#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class QWidget;

namespace platform {

// Open-file and save-file dialogs. Each gives the chosen path, or none when
// the dialog was closed without a choice.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // `filters`: name filters such as "Installers (*.deb *.exe)".
  virtual QCoro::Task<std::optional<QString>> openFile(QWidget* parent, QString title, QStringList filters = {},
                                                       QString directory = {}) = 0;
  virtual QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, QString title, QString suggestedName,
                                                       QStringList filters = {}, QString directory = {}) = 0;
};

// Qt's widget QFileDialog (not the desktop's), in the program's theme and
// language with rows a glove hits, opened window-modal and awaited (never a
// nested exec()).
class QtFileDialogs final : public FileDialogs {
 public:
  QCoro::Task<std::optional<QString>> openFile(QWidget* parent, QString title, QStringList filters,
                                               QString directory) override;
  QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, QString title, QString suggestedName,
                                               QStringList filters, QString directory) override;
};

}  // namespace platform
