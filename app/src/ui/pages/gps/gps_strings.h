#pragma once

#include <map>

#include <QObject>
#include <QString>

#include "i18n/text_args.h"

namespace ui {

// The texts of the GPS mirror's source panel and set-up dialog: one entry
// for each text of the "gps.mirror" group, named by the last part of its
// key ("notSetUp", "couldNotSave"), plus "cancel", "close" and "retry" of
// the common group. A text with parameters is kept as its template and
// filled by text(name, args).
class GpsMirrorStrings {
 public:
  // The entries in the current language of the lookup.
  static GpsMirrorStrings fromTranslations();

  // The entry `name` with `args` put in (%1, %2, ... in the key's order); an
  // unknown name gives a null text.
  QString text(const QString& name, const i18n::Args& args = {}) const;

  // The source panel's entries.
  QString notSetUp() const { return text(QStringLiteral("notSetUp")); }
  QString manage() const { return text(QStringLiteral("manage")); }
  QString panelSourceHeading() const { return text(QStringLiteral("panelSourceHeading")); }
  QString panelSourceHelp() const { return text(QStringLiteral("panelSourceHelp")); }
  QString savedRestart() const { return text(QStringLiteral("savedRestart")); }
  QString couldNotSave(const QString& path, const QString& error) const {
    return text(QStringLiteral("couldNotSave"), {path, error});
  }
  QString roleMap() const { return text(QStringLiteral("roleMap")); }
  // The product's name in every language.
  QString roleApp() const { return text(QStringLiteral("roleApp")); }

  bool operator==(const GpsMirrorStrings&) const = default;

 private:
  std::map<QString, QString> _templates;
};

// The texts of the GPS settings page and its parts, in one language.
struct GpsStrings {
  QString title;
  QString selectPort;
  QString baudRate;
  QString autoRate;
  QString connect;
  QString connecting;
  QString disconnect;
  QString fixNone;
  QString fixGps;
  QString fixNotApplicable;
  QString fixDeadReckoning;
  GpsMirrorStrings mirror;

  // The texts in the current language of the lookup.
  static GpsStrings fromTranslations();

  bool operator==(const GpsStrings&) const = default;
};

// The GPS texts in use: current(), and changed() when the language changed
// them. The GPS views read them when they are built and follow changed().
// The program refills it after every language switch.
class GpsStringsHolder : public QObject {
  Q_OBJECT

 public:
  explicit GpsStringsHolder(QObject* parent = nullptr);

  const GpsStrings& current() const { return _strings; }
  void set(GpsStrings strings);
  // set(GpsStrings::fromTranslations()).
  void refill();

 signals:
  void changed(const ui::GpsStrings& strings);

 private:
  GpsStrings _strings;
};

}  // namespace ui
