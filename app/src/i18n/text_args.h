#pragma once

#include <concepts>
#include <optional>

#include <QList>
#include <QString>

namespace i18n {

// `value` with `decimals` decimals and the decimal mark of the language
// chosen now ("4,1" in Swedish, "4.1" in English), without group marks.
// Every figure with decimals the program shows is written through this (or
// Arg), so one screen never mixes commas and points.
QString decimal(double value, int decimals);

// One argument of a parameterized text, already in its ordinary text form.
// Numbers are written as given (shortest form, with the decimal mark of the
// language chosen now): a caller that wants a fixed number of decimals
// formats the figure first with decimal().
class Arg {
 public:
  Arg(const QString& text) : _text(text) {}   // NOLINT(google-explicit-constructor)
  Arg(const char* text) : _text(QString::fromUtf8(text)) {}   // NOLINT
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Arg(T value) : _text(QString::number(value)) {}   // NOLINT
  Arg(double value);   // NOLINT
  Arg(float value);    // NOLINT

  const QString& text() const { return _text; }

 private:
  QString _text;
};

using Args = QList<Arg>;

// Puts the arguments into a text template in one pass: %1 … %99 take the
// argument of that number, %n takes the count when one is given. A marker
// without a matching argument stays as it is; an argument's own text is
// never scanned for markers.
QString fillTemplate(const QString& templ, const Args& args, std::optional<qint64> count = std::nullopt);

}  // namespace i18n
