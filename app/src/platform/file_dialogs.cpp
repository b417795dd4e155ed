#include "platform/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorosignal.h>

#include "i18n/texts.h"
#include "shared_theme/app_spacing.h"
#include "shared_theme/app_theme.h"

namespace platform {
namespace {

// The largest size the dialog opens at: room for the folder list, the
// files and the field, within the cab's smallest screen.
constexpr QSize kLargest(960, 640);

// The theme's colours on every text, row and mark of the dialog, and rows a
// gloved finger hits. The dialog is Qt's own widget dialog, not the
// desktop's, so it follows the theme and the program's language.
QString fileDialogStyleSheet() {
  const auto& c = shared_theme::AppTheme::current().colors();
  using shared_theme::cssColor;
  return QStringLiteral(
             "QFileDialog { background: %1; }\n"
             "QFileDialog QLabel, QFileDialog QCheckBox { color: %2; }\n"
             "QFileDialog QAbstractItemView { background: %3; color: %2; border: 1px solid %4; outline: none;"
             " selection-background-color: %5; selection-color: %6; }\n"
             "QFileDialog QAbstractItemView::item { min-height: %7px; height: %7px; padding: 0 8px; color: %2;"
             " background: transparent; border-radius: 0; }\n"
             "QFileDialog QAbstractItemView::item:hover { background: %8; color: %2; }\n"
             "QFileDialog QAbstractItemView::item:selected { background: %5; color: %6; }\n"
             "QFileDialog QHeaderView::section { background: %8; color: %2; border: none; padding: 0 8px;"
             " min-height: %7px; }\n"
             "QFileDialog QPushButton { min-height: %7px; min-width: 112px; }\n"
             "QFileDialog #sidebar { min-width: 220px; }\n"
             "QFileDialog QPushButton:disabled { color: %9; }\n")
      .arg(cssColor(c.surface), cssColor(c.onSurface), cssColor(c.surfaceContainerLow), cssColor(c.outlineVariant),
           cssColor(c.primary), cssColor(c.onPrimary))
      .arg(shared_theme::kMinimumTarget)
      .arg(cssColor(c.surfaceContainerHigh), cssColor(c.onSurfaceVariant));
}

// The dialog's own labels in the program's language; the rest of its texts
// (tool tips, column heads) come from the toolkit's texts of that language.
void label(QFileDialog& dialog) {
  dialog.setLabelText(QFileDialog::LookIn, i18n::t("fileDialog.lookIn"));
  dialog.setLabelText(QFileDialog::FileName, i18n::t("fileDialog.fileName"));
  dialog.setLabelText(QFileDialog::FileType, i18n::t("fileDialog.fileType"));
  dialog.setLabelText(QFileDialog::Accept, i18n::t(dialog.acceptMode() == QFileDialog::AcceptSave ? "fileDialog.save"
                                                                                                  : "fileDialog.open"));
  dialog.setLabelText(QFileDialog::Reject, i18n::t("common.cancel"));
}

QFileDialog* makeDialog(QWidget* parent, const QString& title, const QString& directory,
                        QFileDialog::AcceptMode mode) {
  auto* dialog = new QFileDialog(parent, title, directory.isEmpty() ? QDir::homePath() : directory);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(mode);
  dialog->setStyleSheet(fileDialogStyleSheet());
  QSize size = kLargest;
  if (parent) size = size.boundedTo(parent->window()->size() - QSize(32, 32));
  dialog->resize(size.expandedTo(QSize(480, 360)));
  // The files by name in rows, no columns cut to fit; the folders beside
  // them by their own names (the toolkit's "Computer" entry has no text in
  // the program's languages).
  dialog->setViewMode(QFileDialog::List);
  QList<QUrl> places{QUrl::fromLocalFile(QDir::homePath())};
  const QUrl start = QUrl::fromLocalFile(dialog->directory().absolutePath());
  if (!places.contains(start)) places.append(start);
  places.append(QUrl::fromLocalFile(QDir::rootPath()));
  dialog->setSidebarUrls(places);
  return dialog;
}

QCoro::Task<std::optional<QString>> run(QFileDialog* dialog) {
  QPointer<QFileDialog> guard(dialog);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  // Labelled last: the file mode sets the accept button's text anew.
  i18n::relabelOnLanguageChange(dialog, [dialog] {
    label(*dialog);
    // The button box gives its buttons the toolkit's words on the same
    // switch, in an order of its own: labelled again once it has.
    QMetaObject::invokeMethod(dialog, [dialog] { label(*dialog); }, Qt::QueuedConnection);
  });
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
  auto* dialog = makeDialog(parent, title, directory, QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  co_return co_await run(dialog);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QWidget* parent, QString title, QString suggestedName,
                                                            QStringList filters, QString directory) {
  auto* dialog = makeDialog(parent, title, directory, QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  if (!suggestedName.isEmpty()) dialog->selectFile(suggestedName);
  co_return co_await run(dialog);
}

}  // namespace platform
