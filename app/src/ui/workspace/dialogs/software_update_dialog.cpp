/*
 * Lists the available installers in a modal dialog, downloads one, saves it and hands it over for
 * installation; a tool button for opening such a dialog stands beside it. The work runs in three
 * coroutines around one view state. Listing and downloading change that state and call render(),
 * which rebuilds the rows and the button states from it. closeAndInstall() needs a file saved by
 * an earlier download. The dialog may be destroyed while a coroutine waits, so after a wait
 * members are touched only once a QPointer has confirmed that it still exists.
 */
#include "ui/workspace/dialogs/software_update_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "foundation/logger.h"
#include "i18n/error_texts.h"
#include "i18n/texts.h"
#include "platform/file_dialogs.h"
#include "services/backend/software_updates.h"
#include "shared_theme/app_theme.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/shell/shell_style.h"
#include "ui/common/icon_button_name.h"
#include "ui/shell/widgets/message_bars.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace ui::workspace {

using services::SoftwareUpdateError;
using services::SoftwareUpdates;

namespace {

void colour(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  widget->setPalette(palette);
}

}  // namespace

// Builds the lasting widgets without texts, since render() sets those, again on a language change.
// The updates service and the file dialogs are kept by reference and must outlive the dialog.
SoftwareUpdateDialog::SoftwareUpdateDialog(SoftwareUpdates& updates, platform::FileDialogs& dialogs,
                                           QString currentBuild, shell::MessageBars* bars, QWidget* parent)
    : QDialog(parent), _updates(updates), _dialogs(dialogs), _currentBuild(std::move(currentBuild)), _bars(bars) {
  setObjectName(QStringLiteral("softwareUpdateDialog"));
  setModal(true);
  // The opening size is also the maximum, so a long list scrolls inside the dialog and cannot
  // stretch it.
  setMaximumSize(500, 400);
  resize(500, 400);
  const auto colors = shell::ShellColors::current();
  auto* column = new QVBoxLayout(this);
  auto* header = new QHBoxLayout();
  auto* icon = new QLabel(this);
  icon->setPixmap(shell::shellIcon(shell::IconKind::systemUpdate, colors.primary).pixmap(32, 32));
  header->addWidget(icon, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout();
  _title = new QLabel(this);
  QFont titleFont = shared_theme::scaledFont(_title->font(), 1.4);
  titleFont.setBold(true);
  _title->setFont(titleFont);
  _version = new QLabel(this);
  _version->setFont(shared_theme::scaledFont(_version->font(), 0.85));
  colour(_version, colors.muted);
  titles->addWidget(_title);
  titles->addWidget(_version);
  header->addLayout(titles, 1);
  column->addLayout(header);
  _error = new QLabel(this);
  _error->setObjectName(QStringLiteral("error"));
  _error->setWordWrap(true);
  colour(_error, colors.error);
  column->addWidget(_error);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  _body = new QWidget(scroll);
  _rows = new QVBoxLayout(_body);
  _rows->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(_body);
  column->addWidget(scroll, 1);
  _install = new QPushButton(this);
  _install->setObjectName(QStringLiteral("install"));
  _install->setIcon(shell::shellIcon(shell::IconKind::downloadDone, colors.onPrimary));
  _install->setDefault(true);
  connect(_install, &QPushButton::clicked, this,
          [this] { foundation::startDetached(closeAndInstall(), "SoftwareUpdateDialog: install"); });
  column->addWidget(_install);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  _close = new QPushButton(this);
  _close->setObjectName(QStringLiteral("close"));
  connect(_close, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(_close);
  column->addLayout(buttons);
  i18n::relabelOnLanguageChange(this, [this] { render(); });
  // Comes last because loadFiles() runs up to its first wait inside this call and renders at once,
  // which needs the label, row and button pointers assigned above.
  foundation::startDetached(loadFiles(), "SoftwareUpdateDialog: list");
}

// Brings the dialog in line with _state and the current language. The rows are thrown away and
// rebuilt on each call, so pointers to row widgets must not be kept across one.
void SoftwareUpdateDialog::render() {
  const auto colors = shell::ShellColors::current();
  setWindowTitle(i18n::t("update.title"));
  _title->setText(i18n::t("update.title"));
  _version->setText(i18n::t("update.currentVersion", {_currentBuild}));
  _error->setText(_state.error);
  _error->setVisible(!_state.error.isEmpty());
  // Old rows are hidden and left for the event loop to delete: a click on a download button gets
  // here through downloadFile() while that button is still emitting its signal, and deleting it
  // now would destroy the sender. Until then they remain children of _body, and the "retired" mark
  // lets the lookups below skip them.
  while (QLayoutItem* item = _rows->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->setProperty("retired", true);
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  if (_state.loading) {
    auto* spinner = new BusySpinner(28, _body);
    _rows->addWidget(spinner, 0, Qt::AlignCenter);
  } else if (_state.files.empty()) {
    auto* none = new QLabel(i18n::t("update.noFiles"), _body);
    none->setObjectName(QStringLiteral("noFiles"));
    none->setAlignment(Qt::AlignCenter);
    _rows->addWidget(none);
  } else {
    for (const auto& file : _state.files) {
      const QString name = QString::fromStdString(file.name);
      auto* row = new QWidget(_body);
      row->setObjectName(QStringLiteral("fileRow"));
      row->setProperty("fileName", name);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(4, 2, 4, 2);
      auto* icon = new QLabel(row);
      icon->setPixmap(shell::shellIcon(shell::IconKind::file, palette().color(QPalette::WindowText)).pixmap(20, 20));
      line->addWidget(icon);
      auto* label = new ElidedLabel(row);
      label->setFullText(name);
      line->addWidget(label, 1);
      // The number taken from the file name is compared as text with the running build. With
      // _currentBuild "57", a file whose number reads "57" gets the chip and no download button;
      // one that reads "58" gets the button.
      if (SoftwareUpdates::buildNumberOfFileName(name) == _currentBuild) {
        auto* chip = new QLabel(i18n::t("update.installed"), row);
        chip->setObjectName(QStringLiteral("installedChip"));
        QFont font = chip->font();
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        chip->setFont(font);
        chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; "
                                           "padding: 2px 10px; }")
                                .arg(shared_theme::cssColor(colors.success), shared_theme::cssColor(colors.onSuccess)));
        line->addWidget(chip);
      } else {
        auto* download = new QToolButton(row);
        download->setObjectName(QStringLiteral("download"));
        download->setProperty("fileName", name);
        download->setIcon(shell::shellIcon(shell::IconKind::download, colors.primary));
        download->setIconSize(QSize(24, 24));
        download->setAutoRaise(true);
        download->setEnabled(!_state.busy);
        // The name is captured by value, since _state.files may be replaced while the button
        // lives.
        connect(download, &QToolButton::clicked, this, [this, n = file.name] {
          foundation::startDetached(downloadFile(n), "SoftwareUpdateDialog: download");
        });
        line->addWidget(download);
      }
      _rows->addWidget(row);
    }
  }
  _rows->addStretch(1);
  _install->setText(i18n::t("update.closeAndInstall"));
  _install->setVisible(_state.installerPath.has_value());
  _install->setEnabled(!_state.busy);
  _close->setText(i18n::t("common.close"));
  _close->setEnabled(!_state.busy);
  emit stateChanged();
}

// Searches the widgets, not the state. Without the check for retired rows, a call soon after
// render() would return old and new buttons together.
QList<QToolButton*> SoftwareUpdateDialog::downloadButtons() const {
  QList<QToolButton*> buttons;
  for (auto* button : _body->findChildren<QToolButton*>(QStringLiteral("download"))) {
    if (!button->parentWidget()->property("retired").toBool()) buttons.push_back(button);
  }
  return buttons;
}

QStringList SoftwareUpdateDialog::listedNames() const {
  QStringList names;
  for (const auto& file : _state.files) names.push_back(QString::fromStdString(file.name));
  return names;
}

QStringList SoftwareUpdateDialog::installedNames() const {
  QStringList names;
  for (auto* row : _body->findChildren<QWidget*>(QStringLiteral("fileRow"))) {
    if (row->property("retired").toBool()) continue;
    if (row->findChild<QLabel*>(QStringLiteral("installedChip"))) names.push_back(row->property("fileName").toString());
  }
  return names;
}

// With no bars given, or once they have been destroyed, the text is dropped silently.
void SoftwareUpdateDialog::message(const QString& text, bool error) {
  if (_bars) _bars->show({text, error ? shell::MessageKind::error : shell::MessageKind::info});
}

// Renders once on entry and once at the end. On a failure _state.files keeps its earlier content,
// so the error appears above the old rows, or above the "no files" text when nothing was listed
// before.
QCoro::Task<> SoftwareUpdateDialog::loadFiles() {
  QPointer<SoftwareUpdateDialog> self(this);
  _state.loading = true;
  _state.error.clear();
  render();
  try {
    auto listing = _updates.listInstallers();
    auto files = co_await std::move(listing);
    if (!self) co_return;
    _state.files = std::move(files);
  } catch (const std::exception& e) {
    foundation::logger().w("software update: the installers could not be listed", std::string(e.what()));
    if (!self) co_return;
    _state.error = i18n::t("update.listFailed", {i18n::errorText(e)});
  }
  _state.loading = false;
  render();
}

// Fetches the file, asks for a target path, saves, and remembers the file for closeAndInstall().
// The name is taken by value because the coroutine outlives the click that started it. One
// download runs at a time: busy is tested and set with no wait between, so a second call returns
// at once.
QCoro::Task<> SoftwareUpdateDialog::downloadFile(std::string name) {
  if (_state.busy) co_return;
  QPointer<SoftwareUpdateDialog> self(this);
  services::SoftwareUpdates& updates = _updates;
  platform::FileDialogs& dialogs = _dialogs;
  _state.busy = true;
  render();
  const QString shownName = QString::fromStdString(name);
  try {
    auto downloading = updates.downloadTrusted(name);
    const QByteArray bytes = co_await std::move(downloading);
    if (!self) co_return;
    auto asking = dialogs.saveFile(this, i18n::t("update.title"), shownName);
    const std::optional<QString> path = co_await std::move(asking);
    if (!self) co_return;
    // Without a path the downloaded bytes are dropped, and an installer saved earlier stays on
    // offer.
    if (!path) {
      message(i18n::t("update.cancelled"), false);
    } else {
      SoftwareUpdates::save(*path, bytes);
      // Set after save() has returned, so a save that throws leaves the previous path and name in
      // place.
      _state.installerPath = *path;
      _state.installerName = name;
      message(i18n::t("update.downloadedTo", {*path}), false);
    }
  } catch (const SoftwareUpdateError& e) {
    if (!self) co_return;
    if (e.code() == SoftwareUpdateError::kEmpty) {
      message(i18n::t("update.fileEmpty"), true);
    } else if (e.code() == SoftwareUpdateError::kNotSigned) {
      message(i18n::t("update.notSigned", {shownName}), true);
    } else {
      foundation::logger().w("software update: download failed", std::string(e.what()));
      message(i18n::t("update.downloadFailed", {i18n::errorText(e)}), true);
    }
  } catch (const std::exception& e) {
    foundation::logger().w("software update: download failed", std::string(e.what()));
    if (!self) co_return;
    message(i18n::t("update.downloadFailed", {i18n::errorText(e)}), true);
  }
  // Success, cancellation and failure meet here, so busy is cleared whenever the dialog still
  // exists; otherwise its buttons would stay disabled.
  if (!self) co_return;
  _state.busy = false;
  render();
}

// Does nothing without a saved installer or during a download. A failure is reported and leaves
// the installer path set, so the button can be pressed again.
QCoro::Task<> SoftwareUpdateDialog::closeAndInstall() {
  if (!_state.installerPath || _state.busy) co_return;
  QPointer<SoftwareUpdateDialog> self(this);
  const QString shownName = QString::fromStdString(_state.installerName);
  try {
    auto installing = _updates.installAndExit(*_state.installerPath, _state.installerName);
    co_await std::move(installing);
  } catch (const SoftwareUpdateError& e) {
    foundation::logger().w("software update: the installer could not be launched", std::string(e.what()));
    if (!self) co_return;
    if (e.code() == SoftwareUpdateError::kNotSigned) {
      message(i18n::t("update.notSigned", {shownName}), true);
    } else {
      message(i18n::t("update.launchFailed", {i18n::errorText(e)}), true);
    }
  } catch (const std::exception& e) {
    foundation::logger().w("software update: the installer could not be launched", std::string(e.what()));
    if (!self) co_return;
    message(i18n::t("update.launchFailed", {i18n::errorText(e)}), true);
  }
}

// Leaves the opening to the callback, which is given this button so that it can find the window to
// open over. An empty callback makes a click do nothing.
SoftwareUpdateButton::SoftwareUpdateButton(Open open, QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("softwareUpdateButton"));
  setAutoRaise(true);
  setIcon(shell::shellIcon(shell::IconKind::systemUpdate, shell::ShellColors::current().primary));
  setIconSize(QSize(24, 24));
  i18n::relabelOnLanguageChange(this, [this] { nameIconButton(*this, i18n::t("update.title")); });
  connect(this, &QToolButton::clicked, this, [this, open = std::move(open)] {
    if (open) open(this);
  });
}

}  // namespace ui::workspace
