#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

namespace ui {
class BusySpinner;
}

namespace ui::workspace {

// A dark translucent card over the map, 300 wide, holding one section that
// opens and closes under its title. A small spinner can stand at the
// trailing end of the title row.
class DistributionCard : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kWidth = 300;

  DistributionCard(QWidget* content, bool expanded, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const;

  bool isExpanded() const;
  void setExpanded(bool expanded);

  // Shows or hides the spinner at the end of the title row.
  void setBusy(bool busy);
  bool isBusy() const;

  // The title row's button that opens and closes the section.
  QToolButton* header() const { return _header; }
  QWidget* content() const { return _content; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QToolButton* _header;
  BusySpinner* _spinner;
  QWidget* _content;
  bool _busy = false;
};

}  // namespace ui::workspace
