#pragma once

#include <optional>

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

// Reads id-based Qt Linguist files and checks that two languages carry the
// same ids with the same parameters, so no page finds a text missing or a
// placeholder without its argument in one language only.
namespace i18n_check {

struct TsMessage {
  QString id;
  bool numerus = false;
  QString source;
  // One translation, or one per plural form.
  QStringList translations;
  bool unfinished = false;
};

struct TsFile {
  QString language;
  QList<TsMessage> messages;
};

// Bounds on what is read: a text file far larger than ours is refused.
inline constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// The messages of a .ts file, or the reason it cannot be read (set in `error`).
std::optional<TsFile> readTs(QIODevice& device, QString* error);
std::optional<TsFile> readTsFile(const QString& path, QString* error);

// The placeholders of a text: "%n" and "%1" … "%99", sorted, each once.
QStringList placeholders(const QString& text);

// Problems within one file (ids missing or twice, empty or unfinished
// translations, a translation whose numbered placeholders differ from its
// source's), each line naming the file and the id.
QStringList checkFile(const TsFile& file, const QString& name);

// Problems between two files: an id in one only, a text with plural forms in
// one only, different parameters. Empty when they agree.
QStringList compareFiles(const TsFile& base, const QString& baseName, const TsFile& other, const QString& otherName);

// Reads and checks the files: each on its own, then every file against the
// first. Empty when they agree.
QStringList checkTsFiles(const QStringList& paths);

}  // namespace i18n_check
