/*
 * Tells the operator that the running build is too old or that an update is ready to install. The
 * watcher's state goes through AppVersionBanner::redisplay() to AppVersionBannerView::display(),
 * which drops the old strip and builds a new one if there is something to say. Presses come back
 * through callbacks: hiding sets a flag and redisplays, installing calls the watcher. The texts
 * sit in one process-wide object that must be installed before display() runs, and a strip copies
 * them when it is built.
 */
#include "ui/shell/widgets/app_version_banner.h"

#include <utility>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

#include "i18n/texts.h"
#include "services/process/replaying.h"
#include "ui/shell/shell_style.h"
#include "shared_theme/app_theme.h"

namespace ui::shell {

using app_version::AppUpdateStage;
using app_version::AppUpdateState;
using app_version::AppVersionStatus;
using app_version::AppVersionVerdict;

// ---------------------------------------------------------------- texts

namespace {

// Not owned: whoever installs a set of texts keeps it alive until another set, or null, takes its
// place.
AppVersionStrings* installedStrings = nullptr;

AppVersionStrings& currentStrings() {
  // qFatal ends the program, so the dereference below is not reached with a null pointer.
  if (!installedStrings) qFatal("AppVersionStrings: none installed by the program");
  return *installedStrings;
}

}  // namespace

// Handing back the earlier pointer lets the caller put it back when its own set goes away.
AppVersionStrings* installAppVersionStrings(AppVersionStrings* strings) {
  return std::exchange(installedStrings, strings);
}

AppVersionStrings AppVersionStrings::builtIn() {
  // The values follow the order of the struct's fields. All of them are strings, so a field moved
  // in the header without moving its text here would still build and show the wrong words.
  // "%build" and "%minimum" are the marks that detailsFor() replaces.
  return {QStringLiteral("This version is out of date"),
          QStringLiteral("The platform no longer supports builds this old. Install the latest version - until then, "
                         "some things may not work the way they should."),
          QStringLiteral("Build %build, oldest supported %minimum"),
          QStringLiteral("Hide"),
          QStringLiteral("A newer version is ready to install"),
          QStringLiteral("It has already been downloaded. Installing closes this application and starts again when it "
                         "is done."),
          QStringLiteral("Install now")};
}

AppVersionStrings AppVersionStrings::translated() {
  AppVersionStrings strings = builtIn();
  auto take = [](QString& field, const char* id) {
    const QString text = i18n::t(id);
    // Only a null text keeps the built-in one; an empty text that is not null replaces it.
    if (!text.isNull()) field = text;
  };
  take(strings.title, "appVersion.title");
  take(strings.body, "appVersion.body");
  take(strings.details, "appVersion.details");
  take(strings.dismiss, "appVersion.dismiss");
  take(strings.updateTitle, "appVersion.updateTitle");
  take(strings.updateBody, "appVersion.updateBody");
  take(strings.install, "appVersion.install");
  return strings;
}

const AppVersionStrings& AppVersionStrings::current() { return currentStrings(); }

// Assigns into the installed object instead of swapping the pointer, so a reference obtained from
// current() stays valid and sees the new texts.
void AppVersionStrings::setCurrent(AppVersionStrings strings) { currentStrings() = std::move(strings); }

void AppVersionStrings::followLanguage(QObject* owner) {
  // The whole set is replaced, so texts given to setCurrent() by hand last only until the next
  // language change.
  i18n::relabelOnLanguageChange(owner, [] { setCurrent(translated()); });
}

QString AppVersionStrings::detailsFor(std::optional<std::int64_t> build, std::optional<std::int64_t> minimum) const {
  auto text = [](std::optional<std::int64_t> n) { return n ? QString::number(*n) : QStringLiteral("?"); };
  // Works on a copy, so the template keeps its marks for the next call. With the built-in text,
  // build 120 and no known minimum give "Build 120, oldest supported ?".
  QString result = details;
  result.replace(QStringLiteral("%build"), text(build));
  result.replace(QStringLiteral("%minimum"), text(minimum));
  return result;
}

// ---------------------------------------------------------------- strip

BannerStrip::BannerStrip(Content content, QWidget* parent) : QFrame(parent), _warning(content.warning) {
  setObjectName(QStringLiteral("bannerStrip"));
  // Without this the frame would not paint the palette's Window colour. The labels and buttons
  // inherit the text colours from the same palette.
  setAutoFillBackground(true);
  const auto colors = ShellColors::current();
  const QColor background = _warning ? colors.errorContainer : colors.primaryContainer;
  const QColor foreground = _warning ? colors.onErrorContainer : colors.onPrimaryContainer;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, foreground);
  palette.setColor(QPalette::ButtonText, foreground);
  setPalette(palette);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 8, 8);
  auto* icon = new QLabel(this);
  icon->setPixmap(shellIcon(content.icon, foreground).pixmap(24, 24));
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addSpacing(12);
  auto* texts = new QVBoxLayout();
  _title = new QLabel(content.title, this);
  QFont bold = _title->font();
  bold.setBold(true);
  _title->setFont(bold);
  _body = new QLabel(content.body, this);
  _body->setWordWrap(true);
  texts->addWidget(_title);
  texts->addWidget(_body);
  if (content.details) {
    _details = new QLabel(*content.details, this);
    QFont small = _details->font();
    small = shared_theme::scaledFont(small, 0.85);
    _details->setFont(small);
    // Dims the line while keeping the strip's foreground colour; the label takes ownership of the
    // effect.
    auto* opacity = new QGraphicsOpacityEffect(_details);
    opacity->setOpacity(0.8);
    _details->setGraphicsEffect(opacity);
    texts->addWidget(_details);
  }
  row->addLayout(texts, 1);
  if (content.actionLabel) {
    _action = new QPushButton(*content.actionLabel, this);
    _action->setObjectName(QStringLiteral("action"));
    _action->setDefault(true);
    // The callback is copied into the connection, because `content` is gone once the constructor
    // returns. It may be empty, hence the check.
    connect(_action, &QPushButton::clicked, this, [action = content.action] {
      if (action) action();
    });
    row->addWidget(_action);
  }
  // Present on every strip, unlike the action button. Its label comes from the current texts and
  // not from `content`, so building a strip needs an installed set.
  _dismiss = new QPushButton(AppVersionStrings::current().dismiss, this);
  _dismiss->setObjectName(QStringLiteral("dismiss"));
  _dismiss->setFlat(true);
  connect(_dismiss, &QPushButton::clicked, this, [dismiss = content.dismiss] {
    if (dismiss) dismiss();
  });
  row->addWidget(_dismiss);
}

QString BannerStrip::title() const { return _title->text(); }
QString BannerStrip::body() const { return _body->text(); }
QString BannerStrip::details() const { return _details ? _details->text() : QString(); }

// ---------------------------------------------------------------- view

AppVersionBannerView::AppVersionBannerView(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Hidden explicitly, so that showing the parent does not show the view before display() has
  // found something to say.
  hide();
}

void AppVersionBannerView::display(const AppVersionStatus& status, const AppUpdateState& update,
                                   std::function<void()> hide, std::function<void()> install) {
  // This can run inside a click on the old strip's own dismiss button, so the strip is hidden at
  // once, which frees its place in the layout, but deleted only when control is back in the event
  // loop.
  if (_strip) {
    _strip->hide();
    _strip->deleteLater();
    _strip = nullptr;
  }
  const auto& strings = AppVersionStrings::current();
  std::optional<BannerStrip::Content> content;
  // The ready strip wins over the out-of-date one, and an old build then shows only in its warning
  // colours. If the path or the release is absent, the verdict alone decides.
  if (update.stage == AppUpdateStage::ready && update.installerPath && update.release) {
    const QString notes = QString::fromStdString(update.release->releaseNotes);
    content = BannerStrip::Content{IconKind::downloadDone,
                                   status.verdict == AppVersionVerdict::tooOld,
                                   strings.updateTitle,
                                   notes.isEmpty() ? strings.updateBody : notes + QStringLiteral("\n\n") + strings.updateBody,
                                   std::nullopt,
                                   std::move(hide),
                                   strings.install,
                                   std::move(install)};
  } else if (status.verdict == AppVersionVerdict::tooOld) {
    content = BannerStrip::Content{IconKind::systemUpdate, true, strings.title, strings.body,
                                   strings.detailsFor(status.build, status.minimum), std::move(hide),
                                   std::nullopt, {}};
  }
  if (!content) {
    // Qualified because the parameter `hide` covers the member function of that name.
    QWidget::hide();
    return;
  }
  _strip = new BannerStrip(std::move(*content), this);
  layout()->addWidget(_strip);
  show();
}

// ---------------------------------------------------------------- banner

AppVersionBanner::AppVersionBanner(services::AppVersionWatcher& watcher, QWidget* parent)
    : QWidget(parent), _watcher(watcher) {
  setObjectName(QStringLiteral("appVersionBanner"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _view = new AppVersionBannerView(this);
  column->addWidget(_view);
  // The reported state is not passed on: redisplay() reads it from the watcher, so the hide
  // button, which has no state to give, can use the same path.
  services::follow(watcher, this, [this](const services::AppVersionState&) { redisplay(); });
}

// Comes with every show, not just the first, so start() can be called more than once.
void AppVersionBanner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  _watcher.start();
}

void AppVersionBanner::redisplay() {
  const auto& state = _watcher.current();
  // Once hidden, the view gets a default status and an idle update whatever the watcher finds. The
  // callbacks may capture `this` because the strip is a descendant of this widget.
  _view->display(
      _hidden ? AppVersionStatus{} : state.status, _hidden ? AppUpdateState::idle() : state.update,
      [this] {
        // Must be set before redisplay(), which would otherwise build the same strip again.
        _hidden = true;
        redisplay();
      },
      [this] { _watcher.install(); });
}

}  // namespace ui::shell
