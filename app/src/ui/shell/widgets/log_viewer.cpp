/*
 * Shows the store's log in a table inside a modal dialog. A log state from the store is handed to
 * the row model, and the table then scrolls to its last row. Window title, button and model texts
 * are renewed together by one language callback.
 */
#include "ui/shell/widgets/log_viewer.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "ui/view_model_connector.h"

namespace ui::shell {

LogViewer::LogViewer(app_state::Store& store, QWidget* parent)
    : QDialog(parent), _rows(new models::LogTableModel(this)) {
  setObjectName(QStringLiteral("logViewer"));
  setModal(true);
  resize(720, 480);
  auto* column = new QVBoxLayout(this);
  _table = new QTableView(this);
  _table->setModel(_rows);
  _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _table->verticalHeader()->hide();
  _table->horizontalHeader()->setStretchLastSection(true);
  _table->setColumnWidth(0, 200);
  QFont italic = _table->horizontalHeader()->font();
  italic.setItalic(true);
  _table->horizontalHeader()->setFont(italic);
  column->addWidget(_table);
  auto* buttons = new QDialogButtonBox(this);
  // Made without text, which the language callback below sets. The accept role makes the button
  // box emit accepted, and that closes the dialog.
  auto* ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("okButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  column->addWidget(buttons);
  i18n::relabelOnLanguageChange(this, [this, ok] {
    setWindowTitle(i18n::t("printer.logTitle"));
    ok->setText(i18n::t("common.ok"));
    _rows->relabel();
  });
  connectViewModel<app_state::LogStatePtr>(
      store, this, [](const app_state::AppState& state) { return state.logState; },
      [this](const app_state::LogStatePtr& log) { showEntries(log); });
}

void LogViewer::showEntries(const app_state::LogStatePtr& log) {
  _rows->setEntries(log->entries);
  // Has to follow setEntries, so that the last row is already the newest entry.
  _table->scrollToBottom();
}

LogViewer* showLog(app_state::Store& store, QWidget* parent) {
  auto* viewer = new LogViewer(store, parent);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once, where exec() would wait, so the caller gets a pointer that is valid
  // only until the dialog is closed.
  viewer->open();
  return viewer;
}

}  // namespace ui::shell
