#include "ui/workspace/dialogs/database_handler_dialog.h"

#include <algorithm>

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "forestry_map/tiles/tile_provider.h"
#include "foundation/async.h"
#include "foundation/logger.h"
#include "i18n/error_texts.h"
#include "i18n/texts.h"
#include "platform/file_dialogs.h"
#include "services/backend/database_handler.h"
#include "shared_theme/app_theme.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/shell/shell_style.h"
#include "ui/shell/widgets/message_bars.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace ui::workspace {

using services::DatabaseHandler;
using services::DatabaseHandlerError;

QString baseName(const QString& path) {
  const qsizetype at = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(at + 1);
}

std::vector<std::string> listedDatabases(std::vector<std::string> paths) {
  auto nameOf = [](const std::string& path) { return baseName(QString::fromStdString(path)); };
  std::erase_if(paths, [&](const std::string& path) {
    return nameOf(path) == QLatin1String(forestry_map::kTileCacheFileName);
  });
  std::stable_sort(paths.begin(), paths.end(), [&](const std::string& a, const std::string& b) {
    const bool aInUse = nameOf(a) == QLatin1String(DatabaseHandler::kDatabaseInUse);
    const bool bInUse = nameOf(b) == QLatin1String(DatabaseHandler::kDatabaseInUse);
    if (aInUse != bInUse) return aInUse;
    return nameOf(a) < nameOf(b);
  });
  return paths;
}

namespace {

// A message about a replaced database, with the unsent records carried
// into the replacement when there were any.
QString withCarried(const QString& text, const local_db::UnsentOutboxRows& carried) {
  if (carried.total() == 0) return text;
  return text + QLatin1Char(' ') + i18n::tn("database.unsentCarried", carried.total());
}

QStringList databaseFilters() {
  return {i18n::t("database.pickerTitle") + QStringLiteral(" (*.db *.sqlite *.sqlite3)")};
}

void colour(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  widget->setPalette(palette);
}

QLabel* heading(QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

void clearRows(QVBoxLayout* rows) {
  while (QLayoutItem* item = rows->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->setProperty("retired", true);
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

// A row that selects itself when clicked.
class ClickableRow : public QFrame {
 public:
  ClickableRow(std::function<void()> clicked, QWidget* parent) : QFrame(parent), _clicked(std::move(clicked)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && _clicked) _clicked();
    QFrame::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> _clicked;
};

QPushButton* actionButton(const QIcon& icon, const char* name, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setIcon(icon);
  return button;
}

}  // namespace

// ---------------------------------------------------------------- name dialog

ImportNameDialog::ImportNameDialog(const QString& proposed, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("importNameDialog"));
  setWindowTitle(i18n::t("database.importTitle"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  auto* title = heading(this);
  title->setText(i18n::t("database.importTitle"));
  title->setFont(shared_theme::scaledFont(title->font(), 1.2));
  column->addWidget(title);
  column->addWidget(new QLabel(i18n::t("database.importAs"), this));
  auto* caption = new QLabel(i18n::t("database.nameLabel"), this);
  caption->setFont(shared_theme::scaledFont(caption->font(), 0.85));
  column->addWidget(caption);
  _field = new QLineEdit(proposed, this);
  _field->setObjectName(QStringLiteral("name"));
  _field->setPlaceholderText(QStringLiteral("app.db"));
  column->addWidget(_field);
  auto* hint = new QLabel(i18n::t("database.importHint"), this);
  hint->setWordWrap(true);
  hint->setFont(shared_theme::scaledFont(hint->font(), 0.85));
  colour(hint, shell::ShellColors::current().muted);
  column->addWidget(hint);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  _cancel = new QPushButton(i18n::t("common.cancel"), this);
  _cancel->setObjectName(QStringLiteral("cancel"));
  _cancel->setFlat(true);
  _import = new QPushButton(i18n::t("common.import"), this);
  _import->setObjectName(QStringLiteral("import"));
  _import->setDefault(true);
  buttons->addWidget(_cancel);
  buttons->addWidget(_import);
  column->addLayout(buttons);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_import, &QPushButton::clicked, this, &QDialog::accept);
  _field->setFocus();
  setMinimumWidth(380);
}

DeleteDatabaseDialog::DeleteDatabaseDialog(std::int64_t unsent, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("deleteDatabaseDialog"));
  setWindowTitle(i18n::t("database.deleteTitle"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  auto* title = heading(this);
  title->setText(i18n::t("database.deleteTitle"));
  column->addWidget(title);
  auto* text = new QLabel(i18n::t("database.confirmDelete"), this);
  text->setWordWrap(true);
  column->addWidget(text);
  if (unsent > 0) {
    _unsent = new QLabel(i18n::tn("database.unsentWillBeLost", unsent), this);
    _unsent->setObjectName(QStringLiteral("unsent"));
    _unsent->setWordWrap(true);
    _unsent->setProperty("role", "errorBanner");
    column->addWidget(_unsent);
  }
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  _cancel = new QPushButton(i18n::t("common.cancel"), this);
  _cancel->setObjectName(QStringLiteral("cancel"));
  _delete = new QPushButton(i18n::t("common.delete"), this);
  _delete->setObjectName(QStringLiteral("delete"));
  // Deleting cannot be undone: Enter cancels.
  _delete->setAutoDefault(false);
  _cancel->setDefault(true);
  _cancel->setFocus();
  buttons->addWidget(_cancel);
  buttons->addWidget(_delete);
  column->addLayout(buttons);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_delete, &QPushButton::clicked, this, &QDialog::accept);
  setMinimumWidth(380);
}

// ---------------------------------------------------------------- dialog

DatabaseHandlerDialog::DatabaseHandlerDialog(DatabaseHandler& handler, platform::FileDialogs& dialogs,
                                             shell::MessageBars* bars, std::function<QDateTime()> localNow,
                                             QWidget* parent)
    : QDialog(parent), _handler(handler), _dialogs(dialogs), _bars(bars), _now(std::move(localNow)) {
  setObjectName(QStringLiteral("databaseHandlerDialog"));
  setModal(true);
  setMaximumSize(500, 600);
  resize(500, 560);
  if (!_now) _now = [] { return QDateTime::currentDateTime(); };
  const auto colors = shell::ShellColors::current();
  QStyle* s = style();
  auto* column = new QVBoxLayout(this);
  auto* header = new QHBoxLayout();
  auto* icon = new QLabel(this);
  icon->setPixmap(s->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
  header->addWidget(icon);
  _title = new QLabel(this);
  QFont titleFont = shared_theme::scaledFont(_title->font(), 1.4);
  titleFont.setBold(true);
  _title->setFont(titleFont);
  colour(_title, colors.onSurface);
  header->addWidget(_title, 1);
  column->addLayout(header);
  _tabs = new QTabBar(this);
  _tabs->setObjectName(QStringLiteral("tabs"));
  _tabs->addTab(s->standardIcon(QStyle::SP_DriveNetIcon), QString());
  _tabs->addTab(s->standardIcon(QStyle::SP_DirIcon), QString());
  _tabs->setExpanding(true);
  column->addWidget(_tabs);
  _error = new QLabel(this);
  _error->setObjectName(QStringLiteral("error"));
  _error->setWordWrap(true);
  colour(_error, colors.error);
  column->addWidget(_error);
  _drainText = new QLabel(this);
  _drainText->setObjectName(QStringLiteral("drainText"));
  _drainText->setWordWrap(true);
  column->addWidget(_drainText);
  _drainBar = new QProgressBar(this);
  _drainBar->setObjectName(QStringLiteral("drainBar"));
  _drainBar->setTextVisible(false);
  column->addWidget(_drainBar);
  _pages = new QStackedWidget(this);
  column->addWidget(_pages, 1);

  auto makeList = [this](QWidget* page, QVBoxLayout* pageColumn, QWidget*& list, QVBoxLayout*& rows) {
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list = new QWidget(scroll);
    rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    scroll->setWidget(list);
    pageColumn->addWidget(scroll, 1);
  };

  auto* cloudPage = new QWidget(_pages);
  auto* cloudColumn = new QVBoxLayout(cloudPage);
  cloudColumn->setContentsMargins(0, 0, 0, 0);
  _cloudHeading = heading(cloudPage);
  cloudColumn->addWidget(_cloudHeading);
  makeList(cloudPage, cloudColumn, _cloudList, _cloudRows);
  _upload = actionButton(s->standardIcon(QStyle::SP_ArrowUp), "upload", cloudPage);
  cloudColumn->addWidget(_upload);
  _pages->addWidget(cloudPage);

  auto* diskPage = new QWidget(_pages);
  auto* diskColumn = new QVBoxLayout(diskPage);
  diskColumn->setContentsMargins(0, 0, 0, 0);
  _localHeading = heading(diskPage);
  diskColumn->addWidget(_localHeading);
  makeList(diskPage, diskColumn, _localList, _localRows);
  auto* diskButtons = new QHBoxLayout();
  _export = actionButton(s->standardIcon(QStyle::SP_DialogSaveButton), "export", diskPage);
  _importButton = actionButton(shell::shellIcon(shell::IconKind::download, colors.onPrimary), "import", diskPage);
  diskButtons->addWidget(_export);
  diskButtons->addWidget(_importButton);
  diskColumn->addLayout(diskButtons);
  _pages->addWidget(diskPage);

  auto* closeRow = new QHBoxLayout();
  closeRow->addStretch(1);
  _close = new QPushButton(this);
  _close->setObjectName(QStringLiteral("close"));
  closeRow->addWidget(_close);
  column->addLayout(closeRow);

  connect(_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
    if (index < 0) return;
    _state.tab = index;
    render();
    if (index == 0) foundation::startDetached(loadCloudFiles(), "DatabaseHandlerDialog: cloud list");
  });
  connect(_upload, &QPushButton::clicked, this,
          [this] { foundation::startDetached(uploadToCloud(), "DatabaseHandlerDialog: upload"); });
  connect(_export, &QPushButton::clicked, this,
          [this] { foundation::startDetached(exportToDisk(), "DatabaseHandlerDialog: export"); });
  connect(_importButton, &QPushButton::clicked, this,
          [this] { foundation::startDetached(importFromDisk(), "DatabaseHandlerDialog: import"); });
  connect(_close, &QPushButton::clicked, this, &QDialog::reject);
  i18n::relabelOnLanguageChange(this, [this] { render(); });
  foundation::startDetached(loadLocalDatabases(), "DatabaseHandlerDialog: local list");
  foundation::startDetached(loadCloudFiles(), "DatabaseHandlerDialog: cloud list");
}

void DatabaseHandlerDialog::render() {
  setWindowTitle(i18n::t("database.management"));
  _title->setText(i18n::t("database.management"));
  _tabs->setTabText(0, i18n::t("database.cloud"));
  _tabs->setTabText(1, i18n::t("database.disk"));
  if (_tabs->currentIndex() != _state.tab) {
    const QSignalBlocker block(_tabs);
    _tabs->setCurrentIndex(_state.tab);
  }
  _pages->setCurrentIndex(_state.tab);
  _error->setText(_state.error);
  _error->setVisible(!_state.error.isEmpty());
  _drainText->setVisible(_state.draining);
  _drainBar->setVisible(_state.draining);
  if (_state.draining) {
    _drainText->setText(i18n::t("database.sendingUnsent", {QString::number(_state.unsentLeft)}));
    _drainBar->setRange(0, static_cast<int>(std::max<std::size_t>(_state.drains, 1)));
    _drainBar->setValue(static_cast<int>(_state.drainsDone));
  }
  _cloudHeading->setText(i18n::t("database.cloudTitle"));
  _localHeading->setText(i18n::t("database.localTitle"));
  _upload->setText(i18n::t("common.upload"));
  _export->setText(i18n::t("database.exportToDisk"));
  _importButton->setText(i18n::t("database.importFromDisk"));
  _close->setText(i18n::t("common.close"));
  const bool haveLocal = !_state.localDatabases.empty();
  _upload->setEnabled(!_state.busy && haveLocal);
  _export->setEnabled(!_state.busy && haveLocal);
  _importButton->setEnabled(!_state.busy);
  _close->setEnabled(!_state.busy);
  renderLocal();
  renderCloud();
  emit stateChanged();
}

void DatabaseHandlerDialog::renderLocal() {
  const auto colors = shell::ShellColors::current();
  clearRows(_localRows);
  if (_state.loadingLocal) {
    _localRows->addWidget(new BusySpinner(24, _localList), 0, Qt::AlignCenter);
  } else if (_state.localDatabases.empty()) {
    auto* none = new QLabel(i18n::t("database.noneLocal"), _localList);
    none->setAlignment(Qt::AlignCenter);
    _localRows->addWidget(none);
  } else {
    const int selected = std::clamp(_state.selected, 0, static_cast<int>(_state.localDatabases.size()) - 1);
    for (int i = 0; i < static_cast<int>(_state.localDatabases.size()); ++i) {
      const QString path = QString::fromStdString(_state.localDatabases[i]);
      auto* row = new ClickableRow([this, i] { select(i); }, _localList);
      row->setObjectName(QStringLiteral("localRow"));
      row->setProperty("path", path);
      if (i == selected) {
        row->setAutoFillBackground(true);
        QPalette palette = row->palette();
        palette.setColor(QPalette::Window, colors.primaryContainer);
        row->setPalette(palette);
      }
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(6, 4, 4, 4);
      auto* icon = new QLabel(row);
      QIcon storage = style()->standardIcon(QStyle::SP_DriveHDIcon);
      icon->setPixmap(storage.pixmap(24, 24, i == selected ? QIcon::Normal : QIcon::Disabled));
      line->addWidget(icon);
      auto* texts = new QVBoxLayout();
      texts->setSpacing(0);
      auto* name = new QLabel(baseName(path), row);
      if (i == selected) colour(name, colors.primary);
      texts->addWidget(name);
      auto* full = new ElidedLabel(row);
      full->setFullText(path);
      full->setFont(shared_theme::scaledFont(full->font(), 0.8));
      colour(full, colors.muted);
      texts->addWidget(full);
      line->addLayout(texts, 1);
      auto* remove = new QToolButton(row);
      remove->setObjectName(QStringLiteral("delete"));
      remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
      remove->setAutoRaise(true);
      remove->setEnabled(!_state.busy);
      connect(remove, &QToolButton::clicked, this, [this, p = path.toStdString()] {
        foundation::startDetached(deleteDatabase(p), "DatabaseHandlerDialog: delete");
      });
      line->addWidget(remove);
      _localRows->addWidget(row);
    }
  }
  _localRows->addStretch(1);
}

void DatabaseHandlerDialog::renderCloud() {
  const auto colors = shell::ShellColors::current();
  clearRows(_cloudRows);
  if (_state.loadingCloud) {
    _cloudRows->addWidget(new BusySpinner(24, _cloudList), 0, Qt::AlignCenter);
  } else if (_state.cloudFiles.empty()) {
    auto* none = new QLabel(i18n::t("database.noneCloud"), _cloudList);
    none->setAlignment(Qt::AlignCenter);
    _cloudRows->addWidget(none);
  } else {
    for (const auto& file : _state.cloudFiles) {
      auto* row = new QFrame(_cloudList);
      row->setObjectName(QStringLiteral("cloudRow"));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(6, 2, 4, 2);
      auto* icon = new QLabel(row);
      icon->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(24, 24));
      line->addWidget(icon);
      auto* name = new ElidedLabel(row);
      name->setFullText(QString::fromStdString(file.name));
      line->addWidget(name, 1);
      auto* download = new QToolButton(row);
      download->setObjectName(QStringLiteral("download"));
      download->setIcon(shell::shellIcon(shell::IconKind::download, colors.primary));
      download->setAutoRaise(true);
      download->setEnabled(!_state.busy);
      connect(download, &QToolButton::clicked, this, [this, n = file.name] {
        foundation::startDetached(downloadFromCloud(n), "DatabaseHandlerDialog: download");
      });
      line->addWidget(download);
      _cloudRows->addWidget(row);
    }
  }
  _cloudRows->addStretch(1);
}

QList<QToolButton*> DatabaseHandlerDialog::deleteButtons() const {
  QList<QToolButton*> buttons;
  for (auto* b : _localList->findChildren<QToolButton*>(QStringLiteral("delete"))) {
    if (!b->parentWidget()->property("retired").toBool()) buttons.push_back(b);
  }
  return buttons;
}

QList<QToolButton*> DatabaseHandlerDialog::cloudDownloadButtons() const {
  QList<QToolButton*> buttons;
  for (auto* b : _cloudList->findChildren<QToolButton*>(QStringLiteral("download"))) {
    if (!b->parentWidget()->property("retired").toBool()) buttons.push_back(b);
  }
  return buttons;
}

void DatabaseHandlerDialog::select(int index) {
  _state.selected = index;
  render();
}

std::string DatabaseHandlerDialog::selectedName() const {
  if (_state.localDatabases.empty()) return {};
  const int index = std::clamp(_state.selected, 0, static_cast<int>(_state.localDatabases.size()) - 1);
  return baseName(QString::fromStdString(_state.localDatabases[index])).toStdString();
}

void DatabaseHandlerDialog::setBusy(bool busy) {
  _state.busy = busy;
  render();
}

DatabaseHandler::DrainProgressFn DatabaseHandlerDialog::drainProgress() {
  return [self = QPointer<DatabaseHandlerDialog>(this)](const DatabaseHandler::DrainProgress& progress) {
    if (!self) return;
    self->_state.draining = true;
    self->_state.drainsDone = progress.done;
    self->_state.drains = progress.drains;
    self->_state.unsentLeft = progress.unsent;
    self->render();
  };
}

void DatabaseHandlerDialog::endDrain() {
  _state.draining = false;
  render();
}

void DatabaseHandlerDialog::message(const QString& text, bool error) {
  if (_bars) _bars->show({text, error ? shell::MessageKind::error : shell::MessageKind::info});
}

QCoro::Task<> DatabaseHandlerDialog::loadLocalDatabases() {
  QPointer<DatabaseHandlerDialog> self(this);
  _state.loadingLocal = true;
  _state.error.clear();
  render();
  try {
    auto listing = _handler.listLocal();
    auto paths = co_await std::move(listing);
    if (!self) co_return;
    _state.localDatabases = listedDatabases(std::move(paths));
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: the databases could not be listed", std::string(e.what()));
    if (!self) co_return;
    _state.error = i18n::t("database.listLocalFailed", {i18n::errorText(e)});
  }
  _state.loadingLocal = false;
  render();
}

QCoro::Task<> DatabaseHandlerDialog::loadCloudFiles() {
  QPointer<DatabaseHandlerDialog> self(this);
  _state.loadingCloud = true;
  _state.error.clear();
  render();
  try {
    auto listing = _handler.listCloud();
    auto files = co_await std::move(listing);
    if (!self) co_return;
    _state.cloudFiles = std::move(files);
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: the cloud files could not be listed", std::string(e.what()));
    if (!self) co_return;
    _state.error = i18n::t("database.listCloudFailed", {i18n::errorText(e)});
  }
  _state.loadingCloud = false;
  render();
}

QCoro::Task<> DatabaseHandlerDialog::exportToDisk() {
  if (_state.busy || _state.localDatabases.empty()) co_return;
  QPointer<DatabaseHandlerDialog> self(this);
  DatabaseHandler& handler = _handler;
  platform::FileDialogs& dialogs = _dialogs;
  const std::string name = selectedName();
  setBusy(true);
  try {
    auto copying = handler.snapshot(name);
    const local_db::Bytes bytes = co_await std::move(copying);
    if (!self) co_return;
    auto asking = dialogs.saveFile(this, i18n::t("database.exportToDisk"), QString::fromStdString(name),
                                   databaseFilters());
    const std::optional<QString> path = co_await std::move(asking);
    if (!self) co_return;
    if (!path) {
      message(i18n::t("database.exportCancelled"), false);
    } else {
      QSaveFile file(*path);
      if (!file.open(QIODevice::WriteOnly) ||
          file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
              static_cast<qint64>(bytes.size()) ||
          !file.commit()) {
        throw std::runtime_error("cannot write " + path->toStdString() + ": " + file.errorString().toStdString());
      }
      message(i18n::t("database.exportedTo", {*path}), false);
    }
  } catch (const DatabaseHandlerError& e) {
    if (!self) co_return;
    if (e.code() == DatabaseHandlerError::kNothingToExport) {
      message(i18n::t("database.nothingToExport"), true);
    } else {
      foundation::logger().w("database handler: export failed", std::string(e.what()));
      message(i18n::t("database.exportFailed", {i18n::errorText(e)}), true);
    }
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: export failed", std::string(e.what()));
    if (!self) co_return;
    message(i18n::t("database.exportFailed", {i18n::errorText(e)}), true);
  }
  if (self) setBusy(false);
}

QCoro::Task<> DatabaseHandlerDialog::importFromDisk() {
  if (_state.busy) co_return;
  QPointer<DatabaseHandlerDialog> self(this);
  DatabaseHandler& handler = _handler;
  auto picking = _dialogs.openFile(this, i18n::t("database.importFromDisk"), databaseFilters());
  const std::optional<QString> chosen = co_await std::move(picking);
  if (!self || !chosen) co_return;
  QFile file(*chosen);
  QByteArray data;
  if (file.open(QIODevice::ReadOnly)) data = file.readAll();
  if (data.isEmpty()) {
    message(i18n::t("database.fileEmpty"), true);
    co_return;
  }
  QPointer<ImportNameDialog> ask(new ImportNameDialog(baseName(*chosen), this));
  ask->open();
  auto answering = qCoro(ask.data(), &QDialog::finished);
  const int answer = co_await std::move(answering);
  if (!self || !ask) co_return;
  const QString typed = ask->field()->text();
  ask->deleteLater();
  if (answer != QDialog::Accepted) co_return;
  std::string name;
  try {
    name = DatabaseHandler::importName(typed);
  } catch (const DatabaseHandlerError&) {
    message(i18n::t("database.importFailed", {i18n::t("database.invalidName", {typed.trimmed()})}), true);
    co_return;
  }
  setBusy(true);
  try {
    auto importing = handler.importDatabase(name, local_db::Bytes(data.begin(), data.end()), drainProgress());
    const local_db::ReplacedDatabase replaced = co_await std::move(importing);
    if (!self) co_return;
    endDrain();
    auto reloading = loadLocalDatabases();
    co_await std::move(reloading);
    if (!self) co_return;
    message(withCarried(i18n::t("database.importedAs", {QString::fromStdString(name)}), replaced.carried), false);
    _state.busy = false;
    accept();
    co_return;
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: import failed", std::string(e.what()));
    if (!self) co_return;
    _state.draining = false;
    message(i18n::t("database.importFailed", {i18n::errorText(e)}), true);
  }
  if (self) setBusy(false);
}

QCoro::Task<> DatabaseHandlerDialog::deleteDatabase(std::string path) {
  if (_state.busy) co_return;
  QPointer<DatabaseHandlerDialog> self(this);
  DatabaseHandler& handler = _handler;
  // What the database in use has not sent gets a last pass first; what is
  // left then is named in the question.
  std::int64_t unsent = 0;
  if (DatabaseHandler::isDatabaseInUse(path)) {
    setBusy(true);
    std::string failure;
    try {
      auto draining = handler.drainOutboxes(drainProgress());
      const local_db::UnsentOutboxRows left = co_await std::move(draining);
      unsent = left.total();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!self) co_return;
    _state.draining = false;
    setBusy(false);
    // A file that cannot be read can still be deleted; only the count is missing.
    if (!failure.empty()) foundation::logger().w("database handler: unsent records not counted", failure);
  }
  QPointer<DeleteDatabaseDialog> ask(new DeleteDatabaseDialog(unsent, this));
  ask->open();
  auto answering = qCoro(ask.data(), &QDialog::finished);
  const int answer = co_await std::move(answering);
  if (ask) ask->deleteLater();
  if (!self || answer != QDialog::Accepted) co_return;
  try {
    DatabaseHandler::checkDeletable(path);
  } catch (const std::exception& e) {
    // Nothing was changed: the program keeps running.
    foundation::logger().w("database handler: delete refused", std::string(e.what()));
    message(i18n::t("database.deleteFailed", {i18n::errorText(e)}), true);
    co_return;
  }
  setBusy(true);
  try {
    auto deleting = handler.deleteDatabase(path);
    co_await std::move(deleting);
    if (self) {
      auto reloading = loadLocalDatabases();
      co_await std::move(reloading);
    }
    if (self) message(i18n::t("database.deleted"), false);
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: delete failed", std::string(e.what()));
    if (self) message(i18n::t("database.deleteFailed", {i18n::errorText(e)}), true);
  }
  // The database is closed now: the program ends whatever the outcome.
  handler.exitProgram();
  if (self) setBusy(false);
}

QCoro::Task<> DatabaseHandlerDialog::uploadToCloud() {
  if (_state.busy || _state.localDatabases.empty()) co_return;
  QPointer<DatabaseHandlerDialog> self(this);
  DatabaseHandler& handler = _handler;
  const std::string name = selectedName();
  setBusy(true);
  try {
    auto uploading = handler.upload(name, _now());
    const std::string cloudName = co_await std::move(uploading);
    if (!self) co_return;
    auto reloading = loadCloudFiles();
    co_await std::move(reloading);
    if (!self) co_return;
    message(i18n::t("database.uploadedAs", {QString::fromStdString(cloudName)}), false);
  } catch (const DatabaseHandlerError& e) {
    if (!self) co_return;
    if (e.code() == DatabaseHandlerError::kNothingToExport) {
      message(i18n::t("database.nothingToUpload"), true);
    } else {
      foundation::logger().w("database handler: upload failed", std::string(e.what()));
      message(i18n::t("database.uploadFailed", {i18n::errorText(e)}), true);
    }
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: upload failed", std::string(e.what()));
    if (!self) co_return;
    message(i18n::t("database.uploadFailed", {i18n::errorText(e)}), true);
  }
  if (self) setBusy(false);
}

QCoro::Task<> DatabaseHandlerDialog::downloadFromCloud(std::string entryName) {
  if (_state.busy || _state.cloudFiles.empty()) co_return;
  QPointer<DatabaseHandlerDialog> self(this);
  DatabaseHandler& handler = _handler;
  setBusy(true);
  try {
    auto downloading = handler.downloadFromCloud(entryName, drainProgress());
    const local_db::UnsentOutboxRows carried = co_await std::move(downloading);
    if (!self) co_return;
    endDrain();
    auto reloading = loadLocalDatabases();
    co_await std::move(reloading);
    if (!self) co_return;
    message(withCarried(i18n::t("database.downloadedAs", {QString::fromStdString(entryName)}), carried), false);
    _state.busy = false;
    accept();
    co_return;
  } catch (const std::exception& e) {
    foundation::logger().w("database handler: download failed", std::string(e.what()));
    if (!self) co_return;
    _state.draining = false;
    message(i18n::t("database.downloadFailed", {i18n::errorText(e)}), true);
  }
  if (self) setBusy(false);
}

DatabaseHandlerButton::DatabaseHandlerButton(Open open, QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("databaseHandlerButton"));
  setAutoRaise(true);
  setIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
  setIconSize(QSize(24, 24));
  i18n::relabelOnLanguageChange(this, [this] { setToolTip(i18n::t("database.management")); });
  connect(this, &QToolButton::clicked, this, [this, open = std::move(open)] {
    if (open) open(this);
  });
}

}  // namespace ui::workspace
