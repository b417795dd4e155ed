#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include "foundation/clock.h"
#include "foundation/timer.h"
#include "services/forwarding/marking_link.h"

class QLabel;
class QProgressBar;

namespace services {
class ForwardingService;
}

namespace ui::forwarding {

// The question card: "Was that one <name>?", the hint, and a bar of the
// candidate's 5 s still left, redrawn every 200 ms while shown.
class AssortmentQuestionCard : public QFrame {
  Q_OBJECT

 public:
  AssortmentQuestionCard(const foundation::Clock& clock, foundation::TimerFactory& timers, QWidget* parent = nullptr);

  void setQuestion(const services::AssortmentQuestion& question);
  // The candidate's name; none shows it as unclassified.
  void setName(std::optional<QString> name);
  void stopRedrawing();

  QString title() const;
  // The candidate's time still left, in thousandths (the bar shows it to
  // within one of its chunks).
  int remainingPermille() const;

 private:
  void render();

  const foundation::Clock& _clock;
  std::unique_ptr<foundation::Timer> _redraw;
  std::optional<services::AssortmentQuestion> _question;
  std::optional<QString> _name;
  QLabel* _title;
  QLabel* _hint;
  QProgressBar* _bar;
  int _remaining = 0;
};

// Shows its page and, over its top centre, the assortment question of the
// forwarding service while there is one. Without a page it floats over its
// parent instead (the application root, over every page): only as large as
// the question, at the parent's top centre, hidden while there is none.
class AssortmentQuestionBanner : public QWidget {
  Q_OBJECT

 public:
  AssortmentQuestionBanner(QWidget* page, services::ForwardingService* service, const foundation::Clock& clock,
                           foundation::TimerFactory& timers, QWidget* parent = nullptr);

  // The card while a question shows, else null.
  AssortmentQuestionCard* card() const { return _question ? _card : nullptr; }


 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showQuestion(const std::optional<services::AssortmentQuestion>& question);
  void place();

  bool _floating;
  QPointer<services::ForwardingService> _service;
  AssortmentQuestionCard* _card;
  std::optional<services::AssortmentQuestion> _question;
  std::optional<std::string> _namedKey;
};

}  // namespace ui::forwarding
