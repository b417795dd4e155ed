/*
 * Reads id-based Qt Linguist XML into plain structs and turns what is wrong with them into lines
 * of text. checkTsFiles drives the work: readTsFile opens a path, readTs walks the TS, context and
 * message elements, checkFile judges a file alone and compareFiles sets it against the base. The
 * checks rest on placeholders(), whose sorted lists without duplicates can be compared directly,
 * whatever the order in the text.
 */
#include "ts_id_check.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

namespace i18n_check {

namespace {

// <message> element: its id, source, translation or numerus forms.
TsMessage readMessage(QXmlStreamReader& xml) {
  // Entered with the reader on the message's start tag and left on its end tag, so the caller's
  // loop finds the next sibling. The attributes are read first, as the loop moves the reader on.
  TsMessage message;
  message.id = xml.attributes().value(QLatin1String("id")).toString();
  message.numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("source")) {
      message.source = xml.readElementText();
    } else if (xml.name() == QLatin1String("translation")) {
      const auto type = xml.attributes().value(QLatin1String("type"));
      // Entries marked obsolete or vanished count as unfinished too, so checkFile reports them.
      message.unfinished = type == QLatin1String("unfinished") || type == QLatin1String("obsolete") ||
                           type == QLatin1String("vanished");
      // Plain text, or one <numerusform> per plural form.
      QString text;
      bool forms = false;
      // atEnd() is also true after an XML error, which ends the loop on broken input.
      // readElementText() and skipCurrentElement() consume the nested end tags, so the EndElement
      // seen here is that of the translation itself.
      while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) break;
        if (token == QXmlStreamReader::Characters) {
          text += xml.text();
        } else if (token == QXmlStreamReader::StartElement) {
          if (xml.name() == QLatin1String("numerusform")) {
            forms = true;
            message.translations.append(xml.readElementText());
          } else {
            xml.skipCurrentElement();
          }
        }
      }
      // An empty translation element adds one empty string, so checkFile calls it empty rather
      // than missing. Text between numerusform elements is dropped.
      if (!forms) message.translations.append(text);
    } else {
      xml.skipCurrentElement();
    }
  }
  return message;
}

QString describe(const QStringList& list) { return list.isEmpty() ? QStringLiteral("none") : list.join(u' '); }

// Drops %n, since a plural form may spell its number out: source "%n files in %1" and form "One
// file in %1" both leave just %1.
QStringList numbered(const QStringList& marks) {
  QStringList result;
  for (const QString& mark : marks) {
    if (mark != QLatin1String("%n")) result.append(mark);
  }
  return result;
}

// The parameters of a message: its source's placeholders together with
// those of every translation form.
QStringList parameters(const TsMessage& message) {
  // A union, so a parameter used in one form alone still counts: source "%1" with a form "%1 %2"
  // gives %1 and %2.
  QStringList all = placeholders(message.source);
  for (const QString& form : message.translations) all += placeholders(form);
  all.removeDuplicates();
  all.sort();
  return all;
}

}  // namespace

QStringList placeholders(const QString& text) {
  // One or two digits, the first not zero: "%10" is one marker, "%0" is none. The sort below goes
  // by text, so %10 comes before %2.
  static const QRegularExpression marker(QStringLiteral("%(n|[1-9][0-9]?)"));
  QStringList found;
  auto it = marker.globalMatch(text);
  while (it.hasNext()) found.append(it.next().captured(0));
  found.removeDuplicates();
  found.sort();
  return found;
}

std::optional<TsFile> readTs(QIODevice& device, QString* error) {
  if (device.size() > kMaxFileBytes) {
    if (error) *error = QStringLiteral("file larger than %1 bytes").arg(kMaxFileBytes);
    return std::nullopt;
  }
  QXmlStreamReader xml(&device);
  TsFile file;
  if (!xml.readNextStartElement() || xml.name() != QLatin1String("TS")) {
    if (error) *error = QStringLiteral("not a Qt Linguist file (no <TS> element)");
    return std::nullopt;
  }
  file.language = xml.attributes().value(QLatin1String("language")).toString();
  while (xml.readNextStartElement()) {
    if (xml.name() != QLatin1String("context")) {
      xml.skipCurrentElement();
      continue;
    }
    while (xml.readNextStartElement()) {
      if (xml.name() == QLatin1String("message")) {
        file.messages.append(readMessage(xml));
      } else {
        xml.skipCurrentElement();
      }
    }
  }
  // readNextStartElement() returns false at an end tag and on an error alike, so an error met in
  // the loops above or in readMessage() shows up here. The messages gathered so far are then
  // thrown away.
  if (xml.hasError()) {
    if (error) {
      *error = QStringLiteral("malformed XML at line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    }
    return std::nullopt;
  }
  return file;
}

std::optional<TsFile> readTsFile(const QString& path, QString* error) {
  QFile device(path);
  if (!device.open(QIODevice::ReadOnly)) {
    if (error) *error = device.errorString();
    return std::nullopt;
  }
  return readTs(device, error);
}

QStringList checkFile(const TsFile& file, const QString& name) {
  QStringList problems;
  QSet<QString> seen;
  for (const TsMessage& message : file.messages) {
    if (message.id.isEmpty()) {
      problems.append(QStringLiteral("%1: a message without id (\"%2\")").arg(name, message.source.left(40)));
      continue;
    }
    // Repeats are reported from the second occurrence on, so an id found three times gives two
    // lines.
    if (seen.contains(message.id)) problems.append(QStringLiteral("%1: %2 appears twice").arg(name, message.id));
    seen.insert(message.id);
    if (message.unfinished) problems.append(QStringLiteral("%1: %2 is not finished").arg(name, message.id));
    if (message.translations.isEmpty()) {
      problems.append(QStringLiteral("%1: %2 has no translation").arg(name, message.id));
    }
    if (!message.numerus && message.translations.size() > 1) {
      problems.append(QStringLiteral("%1: %2 has plural forms but is not marked numerus").arg(name, message.id));
    }
    if (message.numerus && !message.source.contains(QLatin1String("%n"))) {
      problems.append(QStringLiteral("%1: %2 has plural forms but no %n in its source").arg(name, message.id));
    }
    const QStringList sourceMarks = numbered(placeholders(message.source));
    for (const QString& form : message.translations) {
      if (form.isEmpty()) {
        problems.append(QStringLiteral("%1: %2 has an empty translation").arg(name, message.id));
      } else if (numbered(placeholders(form)) != sourceMarks) {
        // One arg() call with four strings replaces the markers in a single pass; chained calls
        // would also replace a %1 or %2 that came in with the placeholder lists.
        problems.append(QStringLiteral("%1: %2 translation has placeholders %3, its source %4")
                            .arg(name, message.id, describe(numbered(placeholders(form))), describe(sourceMarks)));
      }
    }
  }
  return problems;
}

QStringList compareFiles(const TsFile& base, const QString& baseName, const TsFile& other, const QString& otherName) {
  QStringList problems;
  QHash<QString, const TsMessage*> otherById;
  // The pointers stay good because other is not changed here. When an id repeats, the last message
  // with it is the one compared.
  for (const TsMessage& message : other.messages) otherById.insert(message.id, &message);
  QSet<QString> baseIds;
  for (const TsMessage& message : base.messages) {
    baseIds.insert(message.id);
    const auto found = otherById.constFind(message.id);
    if (found == otherById.constEnd()) {
      problems.append(QStringLiteral("%1 lacks %2 (in %3)").arg(otherName, message.id, baseName));
      continue;
    }
    const TsMessage& theirs = **found;
    if (message.numerus != theirs.numerus) {
      problems.append(QStringLiteral("%1: plural forms in %2 only")
                          .arg(message.id, message.numerus ? baseName : otherName));
    }
    // Unlike checkFile, this counts %n as well, and takes source and forms together.
    if (parameters(message) != parameters(theirs)) {
      problems.append(QStringLiteral("%1: parameters %2 in %3, %4 in %5")
                          .arg(message.id, describe(parameters(message)), baseName, describe(parameters(theirs)),
                               otherName));
    }
  }
  for (const TsMessage& message : other.messages) {
    if (!baseIds.contains(message.id)) {
      problems.append(QStringLiteral("%1 lacks %2 (in %3)").arg(baseName, message.id, otherName));
    }
  }
  return problems;
}

QStringList checkTsFiles(const QStringList& paths) {
  QStringList problems;
  std::optional<TsFile> base;
  for (const QString& path : paths) {
    QString error;
    auto file = readTsFile(path, &error);
    if (!file) {
      problems.append(QStringLiteral("%1: %2").arg(path, error));
      continue;
    }
    // Checked before the move below, which takes the content out of file.
    problems += checkFile(*file, path);
    if (!base) {
      base = std::move(file);
      continue;
    }
    problems += compareFiles(*base, paths.front(), *file, path);
  }
  return problems;
}

}  // namespace i18n_check
