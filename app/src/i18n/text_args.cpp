/*
 * Formats numbers with the current language's decimal mark and puts arguments into text templates.
 * A number becomes text when its Arg is made, so LocaleSettings must be installed by then and a
 * later switch does not change it.
 */
#include "i18n/text_args.h"

#include <array>
#include <charconv>

#include "i18n/app_locale.h"
#include "i18n/texts.h"

namespace i18n {

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

template <typename T>
QString shortestNumber(T value) {
  // The shortest form of a double fits well within 64 characters, so the result's error code is
  // not looked at.
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

// The figure with the decimal mark of the language chosen now.
QString withDecimalMark(QString figure) {
  if (languageCode(currentLanguage()) == QLatin1String("sv")) {
    figure.replace(QLatin1Char('.'), QLatin1Char(','));
  }
  return figure;
}

}  // namespace

QString decimal(double value, int decimals) { return withDecimalMark(QString::number(value, 'f', decimals)); }

Arg::Arg(double value) : _text(withDecimalMark(shortestNumber(value))) {}
// Kept apart from double: 0.1f gives "0.1", but widened first it would give "0.10000000149011612".
Arg::Arg(float value) : _text(withDecimalMark(shortestNumber(value))) {}

QString fillTemplate(const QString& templ, const Args& args, std::optional<qint64> count) {
  QString out;
  out.reserve(templ.size() + 16);
  const qsizetype size = templ.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = templ.at(i);
    if (c != QLatin1Char('%') || i + 1 >= size) {
      out.append(c);
      continue;
    }
    const QChar next = templ.at(i + 1);
    if (next == QLatin1Char('n') && count) {
      out.append(QString::number(*count));
      ++i;
      continue;
    }
    if (isAsciiDigit(next) && next != QLatin1Char('0')) {
      int number = next.digitValue();
      qsizetype used = 1;
      // Two digits are read together: "%12" is the twelfth argument, and with only three arguments
      // it stays as "%12", not the first argument followed by "2".
      if (i + 2 < size && isAsciiDigit(templ.at(i + 2))) {
        number = number * 10 + templ.at(i + 2).digitValue();
        used = 2;
      }
      if (number <= args.size()) {
        out.append(args.at(number - 1).text());
        // Skips the digits in the template; the inserted text is not scanned, so a "%1" inside an
        // argument stays.
        i += used;
        continue;
      }
    }
    out.append(c);
  }
  return out;
}

}  // namespace i18n
