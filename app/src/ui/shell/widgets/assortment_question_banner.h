#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include "foundation/clock.h"
#include "foundation/timer.h"
#include "services/forwarding/marking_link.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace services {
class ForwardingService;
}

namespace ui::shell {

// The question card, in one row: the candidate's colour dot, "Was that
// one <name>?" over the hint, a bar of the candidate's 5 s still left
// (redrawn every 200 ms while shown), and the answers "No" (the next
// candidate) and "Yes" (as the print key).
class AssortmentQuestionCard : public QFrame {
  Q_OBJECT

 public:
  AssortmentQuestionCard(const foundation::Clock& clock, foundation::TimerFactory& timers, QWidget* parent = nullptr);

  void setQuestion(const services::AssortmentQuestion& question);
  // The candidate's name (none shows it as unclassified) and colour (none:
  // no dot until it is known).
  void setName(std::optional<QString> name);
  void setColour(std::optional<QColor> colour);
  void stopRedrawing();

  QString title() const;
  std::optional<QColor> colour() const { return _colour; }
  QPushButton* yesButton() const { return _yes; }
  QPushButton* noButton() const { return _no; }
  // The candidate's time still left, in thousandths (the bar shows it to
  // within one of its chunks).
  int remainingPermille() const;

 signals:
  void answeredYes();
  void answeredNo();

 private:
  void render();

  const foundation::Clock& _clock;
  std::unique_ptr<foundation::Timer> _redraw;
  std::optional<services::AssortmentQuestion> _question;
  std::optional<QString> _name;
  std::optional<QColor> _colour;
  QLabel* _dot;
  QLabel* _title;
  QLabel* _hint;
  QProgressBar* _bar;
  QPushButton* _no;
  QPushButton* _yes;
  int _remaining = 0;
};

// The assortment question of the forwarding service while there is one, in
// a row of its own: under its page when it has one, else as a row of the
// window's notice strip below the pages (the application root), where it
// covers no control. Hidden, taking no room, while there is no question.
class AssortmentQuestionBanner : public QWidget {
  Q_OBJECT

 public:
  AssortmentQuestionBanner(QWidget* page, services::ForwardingService* service, const foundation::Clock& clock,
                           foundation::TimerFactory& timers, QWidget* parent = nullptr);

  // The card while a question shows, else null.
  AssortmentQuestionCard* card() const { return _question ? _card : nullptr; }

 signals:
  // A question came or went.
  void shownChanged(bool shown);

 private:
  void showQuestion(const std::optional<services::AssortmentQuestion>& question);

  bool _alone;
  QPointer<services::ForwardingService> _service;
  AssortmentQuestionCard* _card;
  std::optional<services::AssortmentQuestion> _question;
  std::optional<std::string> _namedKey;
};

}  // namespace ui::shell
