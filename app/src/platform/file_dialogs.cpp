#include "platform/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace platform {
namespace {

QCoro::Task<std::optional<QString>> run(QFileDialog* dialog) {
  QPointer<QFileDialog> guard(dialog);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->open();
  const int result = co_await qCoro(dialog, &QDialog::finished);
  if (!guard) co_return std::nullopt;
  std::optional<QString> chosen;
  if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) chosen = dialog->selectedFiles().first();
  dialog->deleteLater();
  co_return chosen;
}

}  // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::openFile(QWidget* parent, QString title, QStringList filters,
                                                            QString directory) {
  auto* dialog = new QFileDialog(parent, title, directory.isEmpty() ? QDir::homePath() : directory);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  co_return co_await run(dialog);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QWidget* parent, QString title, QString suggestedName,
                                                            QStringList filters, QString directory) {
  auto* dialog = new QFileDialog(parent, title, directory.isEmpty() ? QDir::homePath() : directory);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  if (!suggestedName.isEmpty()) dialog->selectFile(suggestedName);
  co_return co_await run(dialog);
}

}  // namespace platform
