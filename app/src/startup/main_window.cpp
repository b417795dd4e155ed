/*
 * Shows one page at a time in a stacked widget, each new page replacing the one before. The
 * placeholder and the failure page share one builder, which takes functions instead of finished
 * strings so that the texts can be looked up again when the language changes.
 */
#include "startup/main_window.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "shared_theme/app_theme.h"

namespace startup {
namespace {

QWidget* makeTextPage(QString objectName, std::function<QString()> title, std::function<QString()> body,
                      const char* role) {
  auto* page = new QWidget;
  page->setObjectName(objectName);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(shared_theme::AppTheme::current().spacing().padding2);
  layout->setSpacing(shared_theme::AppTheme::current().spacing().spacing5);
  auto* titleLabel = new QLabel(page);
  titleLabel->setObjectName("title");
  titleLabel->setProperty("role", "title");
  auto* bodyLabel = new QLabel(page);
  bodyLabel->setObjectName("body");
  bodyLabel->setProperty("role", role);
  bodyLabel->setWordWrap(true);
  bodyLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(titleLabel);
  layout->addWidget(bodyLabel);
  layout->addStretch(1);
  // The only place that sets the labels' text. `title` and `body` are copied in because the
  // callback is used after this function has returned.
  i18n::relabelOnLanguageChange(page, [titleLabel, bodyLabel, title, body] {
    titleLabel->setText(title());
    bodyLabel->setText(body());
  });
  return page;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), _stack(new QStackedWidget(this)) {
  setObjectName("mainWindow");
  setWindowTitle(QStringLiteral("Quorvane"));
  setCentralWidget(_stack);
}

void MainWindow::setPage(QWidget* page) {
  // removeWidget takes a page out of the stack without deleting it, hence deleteLater, which also
  // lets a page replace itself from its own handler. `page` must not be in the stack already, or
  // it would be deleted too.
  while (_stack->count() > 0) {
    QWidget* old = _stack->widget(0);
    _stack->removeWidget(old);
    old->deleteLater();
  }
  _stack->addWidget(page);
  _stack->setCurrentWidget(page);
}

// Null until a first page has been set.
QWidget* MainWindow::page() const { return _stack->currentWidget(); }

void MainWindow::showPlaceholderPage() {
  setPage(makeTextPage(
      "firstPage", [] { return i18n::t("connection.title"); }, [] { return i18n::t("startup.placeholder"); },
      "secondaryText"));
}

void MainWindow::showStartupFailure(const std::string& step, const std::string& error) {
  // Copied into the page's text function, which outlives the arguments.
  const QString stepText = QString::fromStdString(step);
  const QString errorText = QString::fromStdString(error);
  setPage(makeTextPage(
      "startupFailure", [] { return i18n::t("startup.failedTitle"); },
      [stepText, errorText] { return i18n::t("startup.failedStep", {stepText, errorText}); }, "errorBanner"));
}

}  // namespace startup
