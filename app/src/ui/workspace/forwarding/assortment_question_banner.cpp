/*
 * Shows the forwarding service's open question on a card at the top centre, with the candidate's
 * name and a bar of the time left. The service's signal drives the banner, which passes the
 * question to the card, places it and loads the name in the background; the card's own timer
 * redraws the bar between signals. The remembered candidate key decides whether a name has to be
 * loaded and whether a late answer still applies. Given a page, the banner lays the card over it;
 * without one it shrinks to the card and floats over its parent.
 */
#include "ui/workspace/forwarding/assortment_question_banner.h"

#include <cstdlib>

#include <QLabel>
#include <QProgressBar>
#include <QEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "i18n/texts.h"
#include "shared_theme/app_theme.h"
#include "services/forwarding/forwarding_service.h"

namespace ui::forwarding {

AssortmentQuestionCard::AssortmentQuestionCard(const foundation::Clock& clock, foundation::TimerFactory& timers,
                                               QWidget* parent)
    : QFrame(parent), _clock(clock), _redraw(timers.createTimer(this)) {
  setObjectName(QStringLiteral("assortmentQuestion"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 14, 20, 14);
  column->setSpacing(6);
  _title = new QLabel(this);
  _title->setObjectName(QStringLiteral("questionTitle"));
  // The theme's fonts have a pixel size (their point size reads -1).
  QFont font = shared_theme::scaledFont(_title->font(), 1.25);
  font.setBold(true);
  _title->setFont(font);
  _title->setAlignment(Qt::AlignHCenter);
  _hint = new QLabel(this);
  _hint->setObjectName(QStringLiteral("questionHint"));
  _hint->setAlignment(Qt::AlignHCenter);
  _bar = new QProgressBar(this);
  _bar->setRange(0, 1000);
  _bar->setTextVisible(false);
  _bar->setFixedWidth(220);
  column->addWidget(_title);
  column->addWidget(_hint);
  column->addWidget(_bar, 0, Qt::AlignHCenter);
  _redraw->setSingleShot(false);
  connect(_redraw.get(), &foundation::Timer::timeout, this, [this] { render(); });
  i18n::relabelOnLanguageChange(this, [this] { render(); });
}

// A timer already running is left alone, so repeated questions do not shift its beat. After
// stopRedrawing() the next question starts it again.
void AssortmentQuestionCard::setQuestion(const services::AssortmentQuestion& question) {
  _question = question;
  if (!_redraw->isActive()) _redraw->start(std::chrono::milliseconds(200));
  render();
}

void AssortmentQuestionCard::setName(std::optional<QString> name) {
  _name = std::move(name);
  render();
}

void AssortmentQuestionCard::stopRedrawing() { _redraw->stop(); }

QString AssortmentQuestionCard::title() const { return _title->text(); }

int AssortmentQuestionCard::remainingPermille() const { return _remaining; }

void AssortmentQuestionCard::render() {
  const QString name = _name ? *_name : i18n::t("assortment.unclassified");
  _title->setText(i18n::t("forwarding.questionTitle", {name}));
  _hint->setText(i18n::t("forwarding.questionHint"));
  const double left = _question ? _question->remaining(_clock.nowLocal()) : 0.0;
  // Cut to whole thousandths, so 0.4567 becomes 456. It is stored before the early return below,
  // so remainingPermille() stays current even while the bar lags behind.
  _remaining = static_cast<int>(left * 1000.0);
  // The style draws the bar in chunks: a change of less than one shows
  // nothing, so the bar keeps its value until it would.
  const int chunk = _bar->style()->pixelMetric(QStyle::PM_ProgressBarChunkWidth, nullptr, _bar);
  // Both ends count as visible, so the bar can reach empty and full. Between them, with a width of
  // 220 and a chunk of, say, 9, a change of 40 gives 40 * 220 = 8800, not above 9 * 1000, and is
  // held back; 41 gives 9020 and is drawn.
  const bool shows = _remaining == _bar->minimum() || _remaining == _bar->maximum() ||
                     std::abs(_remaining - _bar->value()) * _bar->width() > chunk * _bar->maximum();
  if (_remaining == _bar->value() || !shows) return;
  // A progress bar repaints at once when its value changes, and with it the
  // window's other pending repaints (the map beneath), inside this timer's
  // turn: the new value is painted with the next frame instead (enabling
  // updates again asks for one).
  _bar->setUpdatesEnabled(false);
  _bar->setValue(_remaining);
  _bar->setUpdatesEnabled(true);
}

AssortmentQuestionBanner::AssortmentQuestionBanner(QWidget* page, services::ForwardingService* service,
                                                   const foundation::Clock& clock, foundation::TimerFactory& timers,
                                                   QWidget* parent)
    : QWidget(parent),
      _floating(page == nullptr),
      _service(service),
      _card(new AssortmentQuestionCard(clock, timers, this)) {
  setObjectName(QStringLiteral("assortmentQuestionBanner"));
  if (_floating) {
    // A child gets no resize event when its parent changes size, so the floating banner watches
    // the parent itself to stay centred.
    if (parent) parent->installEventFilter(this);
    QWidget::hide();
  } else {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page, 1);
  }
  _card->hide();
  if (!_service) return;
  connect(_service, &services::ForwardingService::questionChanged, this,
          [this](const std::optional<services::AssortmentQuestion>& question) { showQuestion(question); });
  // Picks up a question that was already open before the connection was made.
  showQuestion(_service->question());
}

void AssortmentQuestionBanner::showQuestion(const std::optional<services::AssortmentQuestion>& question) {
  _question = question;
  if (!question) {
    _card->stopRedrawing();
    _card->hide();
    if (_floating) QWidget::hide();
    // With the key forgotten, a name still loading for the closed question is dropped when it
    // arrives.
    _namedKey.reset();
    return;
  }
  _card->setQuestion(*question);
  const bool wasShown = _card->isVisibleTo(this);
  _card->show();
  // The page joined the banner after the card was made and would otherwise cover it.
  _card->raise();
  if (_floating) {
    QWidget::show();
    raise();
  }
  place();
  if (wasShown && _namedKey == question->assortmentKey()) return;
  // The candidate's name, loaded afresh for a new candidate.
  _namedKey = question->assortmentKey();
  _card->setName(std::nullopt);
  if (!_service) return;
  QPointer<AssortmentQuestionBanner> self(this);
  // The lambda captures nothing and takes its values as parameters: these are copied into the
  // coroutine's frame, while captures would be gone with the lambda object once this function
  // returns.
  auto naming = [](QPointer<AssortmentQuestionBanner> self, QPointer<services::ForwardingService> service,
                   std::int64_t objectId, std::string key) -> QCoro::Task<> {
    std::map<std::string, std::optional<std::string>> names;
    try {
      auto loading = service->assortmentNames(objectId);
      names = co_await std::move(loading);
    } catch (const std::exception&) {
      co_return;  // the name stays as it is
    }
    // If the name for candidate A arrives after the question has moved on to B, _namedKey holds B
    // and the answer is dropped.
    if (!self || self->_namedKey != key) co_return;
    auto found = names.find(key);
    if (found != names.end() && found->second) self->_card->setName(QString::fromStdString(*found->second));
  };
  auto task = naming(self, _service, question->harvestObjectId, question->assortmentKey());
  foundation::startDetached(std::move(task), "forwarding: question name");
}

// When floating, place() sets the banner's own geometry and so comes back here; the second pass
// asks for the same geometry, for which Qt sends no resize, and it ends there.
void AssortmentQuestionBanner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

bool AssortmentQuestionBanner::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void AssortmentQuestionBanner::place() {
  if (!_card->isVisibleTo(this)) return;
  _card->adjustSize();
  const QSize size = _card->sizeHint().expandedTo(_card->minimumSizeHint());
  if (_floating) {
    // With a parent 1000 wide and a card 300 wide the banner lies at x = 350. It is no larger than
    // the card, so the pages around it stay visible and usable.
    const int across = parentWidget() ? parentWidget()->width() : size.width();
    _card->setGeometry(0, 0, size.width(), size.height());
    setGeometry((across - size.width()) / 2, 16, size.width(), size.height());
    return;
  }
  _card->setGeometry((width() - size.width()) / 2, 16, size.width(), size.height());
}

}  // namespace ui::forwarding
