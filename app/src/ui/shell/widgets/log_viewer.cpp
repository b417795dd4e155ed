#include "ui/shell/widgets/log_viewer.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "ui/view_model_connector.h"

namespace ui::shell {

QString formatLogTime(const shared_kernel::DateTime& time) {
  return QString::fromStdString(time.toLocal().toString());
}

LogViewer::LogViewer(app_state::Store& store, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("logViewer"));
  setModal(true);
  resize(720, 480);
  auto* column = new QVBoxLayout(this);
  _table = new QTableWidget(0, 3, this);
  _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _table->verticalHeader()->hide();
  _table->horizontalHeader()->setStretchLastSection(true);
  _table->setColumnWidth(0, 200);
  QFont italic = _table->horizontalHeader()->font();
  italic.setItalic(true);
  _table->horizontalHeader()->setFont(italic);
  column->addWidget(_table);
  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("okButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  column->addWidget(buttons);
  i18n::relabelOnLanguageChange(this, [this, ok] {
    setWindowTitle(i18n::t("printer.logTitle"));
    ok->setText(i18n::t("common.ok"));
    _table->setHorizontalHeaderLabels({i18n::t("log.time"), i18n::t("log.tag"), i18n::t("log.message")});
  });
  connectViewModel<app_state::LogStatePtr>(
      store, this, [](const app_state::AppState& state) { return state.logState; },
      [this](const app_state::LogStatePtr& log) { fill(log); });
}

void LogViewer::fill(const app_state::LogStatePtr& log) {
  const auto& entries = log->entries;
  _table->setRowCount(static_cast<int>(entries.size()));
  for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
    const auto& entry = entries[static_cast<std::size_t>(row)];
    _table->setItem(row, 0, new QTableWidgetItem(formatLogTime(entry.time)));
    _table->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(entry.tag)));
    _table->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(entry.message)));
  }
  _table->scrollToBottom();
}

LogViewer* showLog(app_state::Store& store, QWidget* parent) {
  auto* viewer = new LogViewer(store, parent);
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->open();
  return viewer;
}

}  // namespace ui::shell
