// Every failure code the database dialog can meet has a text of its own in
// both languages. The codes are taken from where they are defined (the
// error classes of the database, the backend client and the database
// handler), so that a new code without a text fails here.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "build_paths.h"
#include "i18n/app_locale.h"
#include "i18n/error_texts.h"
#include "i18n/locale_settings.h"
#include "i18n/texts.h"

namespace {

QString source(const char* relative) { return QString::fromUtf8(build_paths::sourceDir) + QString::fromUtf8(relative); }

// The codes defined as constants ("constexpr const char* kX = "db.x"" or a
// string_view) in the headers under `path` (or the header `path` itself).
void collectCodes(const QString& path, std::set<std::string>& codes) {
  static const QRegularExpression definition(
      QStringLiteral(R"re(constexpr\s+(?:const\s+char\s*\*|std::string_view)\s+\w+\s*=\s*"((?:db|database|backend|auth)\.[a-z_]+)")re"));
  QStringList files;
  if (QFileInfo(path).isDir()) {
    QDirIterator it(path, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
  } else {
    files << path;
  }
  for (const QString& name : files) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(file.readAll());
    auto matches = definition.globalMatch(text);
    while (matches.hasNext()) codes.insert(matches.next().captured(1).toStdString());
  }
}

class ErrorCodeTextsTest : public ::testing::Test {
 protected:
  ~ErrorCodeTextsTest() override { i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en); }
};

TEST_F(ErrorCodeTextsTest, EveryCodeTheDatabaseDialogCanMeetHasATextInBothLanguages) {
  std::set<std::string> codes;
  collectCodes(source("/packages/local_db/src"), codes);
  collectCodes(source("/packages/remote_db/src"), codes);
  collectCodes(source("/app/src/services/backend/database_handler.h"), codes);
  // The walk found the codes where they are defined.
  for (const char* known : {"db.damaged", "db.closed", "database.no_space", "backend.unreachable", "auth.rejected"}) {
    EXPECT_TRUE(codes.count(known)) << known << " was not found where the codes are defined";
  }
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    for (const std::string& code : codes) {
      SCOPED_TRACE(i18n::languageCode(locale).toStdString() + ": " + code);
      const char* id = i18n::errorTextId(code);
      EXPECT_STRNE(id, "errors.unknown") << code << " has no text";
      const QString text = i18n::errorText(code);
      EXPECT_FALSE(text.isEmpty());
      EXPECT_NE(text, QString::fromLatin1(id)) << "the text " << id << " is missing";
    }
  }
}

}  // namespace
