/*
 * Asks the operator to accept or decline a proposed assortment, in a row with its colour, its name
 * and a bar for the time left. The forwarding service reports a question, showQuestion() passes it
 * to the card and starts a lookup for the name and colour. Answers go back to the service, and the
 * row disappears only when the service reports that no question is open. While a question is
 * shown, a repeating timer redraws the card from the clock.
 */
#include "ui/shell/widgets/assortment_question_banner.h"

#include <cstdlib>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "i18n/texts.h"
#include "shared_theme/app_theme.h"
#include "services/forwarding/forwarding_service.h"

namespace ui::shell {
namespace {

constexpr int kDotSize = 20;

// The candidate's colour as a round dot with a thin outline, so that a dark
// colour still shows on the card.
QPixmap dotPicture(const QColor& colour, const QColor& outline, qreal scale) {
  // The buffer is sized in device pixels: at a scale of 1.5 it is 30 x 30. Setting the ratio
  // before the painter opens lets the drawing below use the 20 x 20 logical size.
  QPixmap picture(QSize(kDotSize, kDotSize) * scale);
  picture.setDevicePixelRatio(scale);
  // A new pixmap has undefined content, so the corners around the dot must be cleared.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(outline, 1.5));
  painter.setBrush(colour);
  // The inset leaves room for the pen, which is centred on the edge: the ellipse runs from 1.5 to
  // 18.5 and its outline from 0.75 to 19.25, within the 20 pixels.
  painter.drawEllipse(QRectF(1.5, 1.5, kDotSize - 3, kDotSize - 3));
  return picture;
}

}  // namespace

AssortmentQuestionCard::AssortmentQuestionCard(const foundation::Clock& clock, foundation::TimerFactory& timers,
                                               QWidget* parent)
    : QFrame(parent), _clock(clock), _redraw(timers.createTimer(this)) {
  setObjectName(QStringLiteral("assortmentQuestion"));
  // A raised row with a line in the primary colour along its top: it asks
  // for an answer.
  const auto& c = shared_theme::AppTheme::current().colors();
  // The selector names this object because labels are frames too and would otherwise get the
  // background and top line. It must match the object name set above.
  setStyleSheet(QStringLiteral("QFrame#assortmentQuestion { background: %1; border: none; border-top: 2px solid %2; }")
                    .arg(shared_theme::cssColor(c.surfaceContainerHigh), shared_theme::cssColor(c.primary)));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 6, 12, 6);
  row->setSpacing(12);
  _dot = new QLabel(this);
  _dot->setObjectName(QStringLiteral("questionColour"));
  // A fixed size keeps the texts from shifting while the dot is empty.
  _dot->setFixedSize(kDotSize, kDotSize);
  _title = new QLabel(this);
  _title->setObjectName(QStringLiteral("questionTitle"));
  // The theme's fonts have a pixel size (their point size reads -1).
  QFont font = shared_theme::scaledFont(_title->font(), 1.15);
  font.setBold(true);
  _title->setFont(font);
  _hint = new QLabel(this);
  _hint->setObjectName(QStringLiteral("questionHint"));
  _hint->setFont(shared_theme::scaledFont(_hint->font(), 0.9));
  _hint->setWordWrap(true);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(_title);
  texts->addWidget(_hint);
  _bar = new QProgressBar(this);
  // Thousandths of the time, the same unit as `_remaining`, so render() can compare the two
  // directly.
  _bar->setRange(0, 1000);
  _bar->setTextVisible(false);
  _bar->setFixedWidth(160);
  _no = new QPushButton(this);
  _no->setObjectName(QStringLiteral("questionNo"));
  _no->setProperty("role", "textButton");
  _yes = new QPushButton(this);
  _yes->setObjectName(QStringLiteral("questionYes"));
  for (QPushButton* answer : {_no, _yes}) {
    answer->setMinimumSize(shared_theme::kMinimumTarget * 2, shared_theme::kMinimumTarget);
    answer->setFocusPolicy(Qt::NoFocus);  // the print key stays where it was
  }
  row->addWidget(_dot, 0, Qt::AlignVCenter);
  row->addLayout(texts, 1);
  row->addWidget(_bar, 0, Qt::AlignVCenter);
  row->addWidget(_no, 0, Qt::AlignVCenter);
  row->addWidget(_yes, 0, Qt::AlignVCenter);
  connect(_no, &QPushButton::clicked, this, &AssortmentQuestionCard::answeredNo);
  connect(_yes, &QPushButton::clicked, this, &AssortmentQuestionCard::answeredYes);
  _redraw->setSingleShot(false);
  connect(_redraw.get(), &foundation::Timer::timeout, this, [this] { render(); });
  i18n::relabelOnLanguageChange(this, [this] {
    _no->setText(i18n::t("forwarding.questionNo"));
    _yes->setText(i18n::t("forwarding.questionYes"));
    render();
  });
}

void AssortmentQuestionCard::setQuestion(const services::AssortmentQuestion& question) {
  _question = question;
  // A timer already running keeps its rhythm of five redraws a second; the render() below shows
  // the new question without waiting for a tick.
  if (!_redraw->isActive()) _redraw->start(std::chrono::milliseconds(200));
  render();
}

void AssortmentQuestionCard::setName(std::optional<QString> name) {
  _name = std::move(name);
  render();
}

void AssortmentQuestionCard::setColour(std::optional<QColor> colour) {
  _colour = std::move(colour);
  if (_colour) {
    _dot->setPixmap(
        dotPicture(*_colour, shared_theme::AppTheme::current().colors().onSurface, devicePixelRatioF()));
  } else {
    _dot->clear();
  }
}

// Ends only the ticks; the question is kept, and the next setQuestion() starts the timer again.
void AssortmentQuestionCard::stopRedrawing() { _redraw->stop(); }

QString AssortmentQuestionCard::title() const { return _title->text(); }

int AssortmentQuestionCard::remainingPermille() const { return _remaining; }

void AssortmentQuestionCard::render() {
  // Stands in while the name is still loading, and for good when the lookup finds none.
  const QString name = _name ? *_name : i18n::t("assortment.unclassified");
  _title->setText(i18n::t("forwarding.questionTitle", {name}));
  _hint->setText(i18n::t("forwarding.questionHint"));
  const double left = _question ? _question->remaining(_clock.nowLocal()) : 0.0;
  // The fraction is cut, not rounded: 0.4567 gives 456. It is stored even when the bar is left
  // alone below, so remainingPermille() can be ahead of what the bar shows.
  _remaining = static_cast<int>(left * 1000.0);
  // The style draws the bar in chunks: a change of less than one shows
  // nothing, so the bar keeps its value until it would.
  const int chunk = _bar->style()->pixelMetric(QStyle::PM_ProgressBarChunkWidth, nullptr, _bar);
  // Compares the change in pixels with the chunk width, multiplied out to stay in whole numbers.
  // With a width of 160 and a chunk of 9, a change of 50 gives 8000 against 9000 and waits, while
  // 57 gives 9120 and is drawn. Both ends are exempt, so that the bar can become quite full or
  // empty.
  const bool shows = _remaining == _bar->minimum() || _remaining == _bar->maximum() ||
                     std::abs(_remaining - _bar->value()) * _bar->width() > chunk * _bar->maximum();
  if (_remaining == _bar->value() || !shows) return;
  // A progress bar repaints at once when its value changes, and with it the
  // window's other pending repaints, inside this timer's turn: the new value
  // is painted with the next frame instead (enabling updates again asks
  // for one).
  _bar->setUpdatesEnabled(false);
  _bar->setValue(_remaining);
  _bar->setUpdatesEnabled(true);
}

// With a page, the banner wraps it: the page takes the spare height and the card sits below.
// Without one the banner is nothing but the card, so it hides itself along with it. The service
// may be null; then no question is followed.
AssortmentQuestionBanner::AssortmentQuestionBanner(QWidget* page, services::ForwardingService* service,
                                                   const foundation::Clock& clock, foundation::TimerFactory& timers,
                                                   QWidget* parent)
    : QWidget(parent),
      _alone(page == nullptr),
      _service(service),
      _card(new AssortmentQuestionCard(clock, timers, this)) {
  setObjectName(QStringLiteral("assortmentQuestionBanner"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (page) column->addWidget(page, 1);
  column->addWidget(_card);
  _card->hide();
  if (_alone) QWidget::hide();
  connect(_card, &AssortmentQuestionCard::answeredYes, this, [this] {
    if (_service) _service->answerAssortment();
  });
  connect(_card, &AssortmentQuestionCard::answeredNo, this, [this] {
    if (_service) _service->declineAssortment();
  });
  if (!_service) return;
  connect(_service, &services::ForwardingService::questionChanged, this,
          [this](const std::optional<services::AssortmentQuestion>& question) { showQuestion(question); });
  // A question opened before this widget existed sends no signal to it, so the current one is
  // fetched here, after connecting.
  showQuestion(_service->question());
}

void AssortmentQuestionBanner::showQuestion(const std::optional<services::AssortmentQuestion>& question) {
  // Read before `_question` is overwritten: shownChanged is sent only when the row appears or
  // goes, not when one question replaces another.
  const bool wasShown = _question.has_value();
  _question = question;
  if (!question) {
    _card->stopRedrawing();
    _card->hide();
    if (_alone) QWidget::hide();
    // A lookup still running for the closed question will no longer match this key and drops its
    // result.
    _namedKey.reset();
    if (wasShown) emit shownChanged(false);
    return;
  }
  _card->setQuestion(*question);
  _card->show();
  if (_alone) QWidget::show();
  if (!wasShown) emit shownChanged(true);
  // The same candidate reported again, for instance with a new time left, keeps its name and
  // colour and starts no second lookup.
  if (wasShown && _namedKey == question->assortmentKey()) return;
  // The candidate's name and colour, loaded afresh for a new candidate.
  _namedKey = question->assortmentKey();
  // Cleared first, so the former candidate's name and colour do not stand beside the new question
  // during the lookup.
  _card->setName(std::nullopt);
  _card->setColour(std::nullopt);
  if (!_service) return;
  QPointer<AssortmentQuestionBanner> self(this);
  // Captures nothing on purpose: the closure is a local that dies when showQuestion() returns,
  // while the coroutine may still be waiting. Its parameters are copied into the coroutine's own
  // frame and stay valid.
  auto naming = [](QPointer<AssortmentQuestionBanner> self, QPointer<services::ForwardingService> service,
                   std::int64_t objectId, std::string key) -> QCoro::Task<> {
    std::map<std::string, services::ForwardingService::AssortmentLook> looks;
    try {
      auto loading = service->assortmentLooks(objectId);
      looks = co_await std::move(loading);
    } catch (const std::exception&) {
      co_return;  // the name stays as it is
    }
    // During the wait the banner may have been destroyed, or the question closed or replaced. The
    // pointer is tested first because the key is read through it.
    if (!self || self->_namedKey != key) co_return;
    auto found = looks.find(key);
    if (found == looks.end()) co_return;
    // The name is optional but the colour is not: a look without a name still fills the dot, and
    // the title keeps its fallback text.
    if (found->second.name) self->_card->setName(QString::fromStdString(*found->second.name));
    self->_card->setColour(QColor::fromRgba(found->second.colour));
  };
  auto task = naming(self, _service, question->harvestObjectId, question->assortmentKey());
  foundation::startDetached(std::move(task), "forwarding: question name");
}

}  // namespace ui::shell
