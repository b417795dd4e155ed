/*
 * Centres a back button and a message between two stretches and sends the user to the dashboard
 * through the router. The router is held by reference, so it must outlive the page.
 */
#include "ui/shell/error_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "i18n/texts.h"
#include "ui/router/router.h"
#include "ui/shell/shell_style.h"

namespace ui::shell {

ErrorPage::ErrorPage(const QString& path, Router& router, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("errorPage"));
  auto* row = new QHBoxLayout(this);
  _back = new QToolButton(this);
  _back->setIcon(shell::shellIcon(shell::IconKind::arrowBack, shell::ShellColors::current().onSurface));
  _back->setAutoRaise(true);
  _text = new QLabel(this);
  row->addStretch();
  row->addWidget(_back);
  row->addWidget(_text);
  row->addStretch();
  // The path is captured by value because the texts are made again at later language changes, long
  // after the constructor's argument is gone.
  i18n::relabelOnLanguageChange(this, [this, path] {
    _back->setToolTip(i18n::t("common.back"));
    _text->setText(i18n::t("common.notFound", {path}));
  });
  connect(_back, &QToolButton::clicked, this, [&router] { router.go(QStringLiteral("/dashboard")); });
}

QString ErrorPage::text() const { return _text->text(); }

}  // namespace ui::shell
