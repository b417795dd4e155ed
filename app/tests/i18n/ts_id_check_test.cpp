/*
 * Tests a checker of Qt Linguist translation files, which looks for faults inside one file and for
 * differences between two languages. Problems come back as a list of strings, and an empty list
 * means the files agree. The tests run it over the program's own English and Swedish texts, over
 * small fixtures, and over a fixture edited in memory so that one known fault is present. Input
 * that cannot be read must show up as an error, never as agreement.
 */
#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

#include "ts_id_check.h"
#include "build_paths.h"

namespace i18n_check {
namespace {

// The parts are joined as they stand, so the relative path has to begin with a slash.
QString source(const char* relative) { return QString::fromUtf8(build_paths::sourceDir) + QString::fromUtf8(relative); }
QString fixture(const char* name) { return source("/app/tests/i18n/fixtures/") + QString::fromUtf8(name); }

std::string joined(const QStringList& problems) { return problems.join(u'\n').toStdString(); }

TEST(TsIdCheckTest, TheProgramsTextsAgree) {
  const QStringList problems =
      checkTsFiles({source("/app/i18n/brannoc_en.ts"), source("/app/i18n/brannoc_sv.ts")});
  EXPECT_TRUE(problems.isEmpty()) << joined(problems);
}

TEST(TsIdCheckTest, CompleteFixtureAgrees) {
  const QStringList problems = checkTsFiles({fixture("texts/brannoc_en.ts"), fixture("sv_complete.ts")});
  EXPECT_TRUE(problems.isEmpty()) << joined(problems);
}

TEST(TsIdCheckTest, TheSmallFixtureLackingAnIdFails) {
  const QStringList problems = checkTsFiles({fixture("texts/brannoc_en.ts"), fixture("texts/brannoc_sv.ts")});
  ASSERT_EQ(problems.size(), 1) << joined(problems);
  EXPECT_TRUE(problems[0].contains("brannoc_sv.ts lacks demo.englishOnly")) << joined(problems);
}

// The complete Swedish fixture with one fault put in, checked against English.
QStringList problemsAfter(const QString& from, const QString& to) {
  QFile file(fixture("sv_complete.ts"));
  // The checks in this helper are EXPECT ones because gtest's fatal ASSERT macros work only in
  // functions that return void.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(file.readAll());
  // If the fixture's wording changes, the replacement would alter nothing and the case would test
  // an intact file; this check makes that visible.
  EXPECT_TRUE(text.contains(from)) << from.toStdString();
  QByteArray edited = text.replace(from, to).toUtf8();
  // QBuffer works on the byte array it is given rather than a copy, so the array has to outlive
  // it.
  QBuffer buffer(&edited);
  buffer.open(QIODevice::ReadOnly);
  QString error;
  const auto swedish = readTs(buffer, &error);
  // A read failure becomes the only problem in the list, so broken XML can be a case in the same
  // table as the faults of content.
  if (!swedish) return {error};
  const auto english = readTsFile(fixture("texts/brannoc_en.ts"), &error);
  EXPECT_TRUE(english);
  // Both checks are needed. With %2 changed to %3 in source and translation alike, the Swedish
  // file agrees with itself, and only the comparison with English (%1 %2 against %1 %3) shows the
  // fault. When only the source is changed, the parameters of source and translation are taken
  // together, hence %1 %2 %3.
  return checkFile(*swedish, "sv") + compareFiles(*english, "en", *swedish, "sv");
}

TEST(TsIdCheckTest, EachFaultIsCaughtWithItsReason) {
  const struct {
    const char* fault;
    QString from;
    QString to;
    const char* problem;
  } cases[] = {
      {"an id of its own", R"(<message id="demo.plain">)", R"(<message id="demo.swedishOnly">)",
       "en lacks demo.swedishOnly"},
      {"a lost parameter", "<translation>%2 baud på %1</translation>", "<translation>%2 baud</translation>",
       "demo.port translation has placeholders %2, its source %1 %2"},
      {"other parameters", "<source>%1 at %2 baud</source>", "<source>%1 at %3 baud</source>",
       "demo.port: parameters %1 %2 in en, %1 %2 %3 in sv"},
      {"one parameter swapped in source and text alike",
       "<source>%1 at %2 baud</source>\n"
       "        <extracomment>%1 = {port}, %2 = {baud}</extracomment>\n"
       "        <translation>%2 baud på %1</translation>",
       "<source>%1 at %3 baud</source>\n"
       "        <extracomment>%1 = {port}, %3 = {baud}</extracomment>\n"
       "        <translation>%3 baud på %1</translation>",
       "demo.port: parameters %1 %2 in en, %1 %3 in sv"},
      {"no plural forms", R"(<message id="demo.logs" numerus="yes">)", R"(<message id="demo.logs">)",
       "demo.logs: plural forms in en only"},
      {"an unfinished text", "<translation>Enkel</translation>", R"(<translation type="unfinished"></translation>)",
       "demo.plain is not finished"},
      {"an empty text", "<translation>Enkel</translation>", "<translation></translation>",
       "demo.plain has an empty translation"},
      {"an id twice", R"(<message id="demo.englishOnly">)", R"(<message id="demo.plain">)",
       "demo.plain appears twice"},
      {"a message without id", R"(<message id="demo.englishOnly">)", "<message>", "a message without id"},
      {"broken XML", "</context>", "", "malformed XML"},
  };
  for (const auto& c : cases) {
    const std::string problems = joined(problemsAfter(c.from, c.to));
    // The expected text is searched for within all the problems, since one edit can cause several:
    // a source changed alone disagrees with its translation and with English.
    EXPECT_NE(problems.find(c.problem), std::string::npos) << c.fault << " gave:\n" << problems;
  }
}

TEST(TsIdCheckTest, UnreadableInputIsReportedNotTrusted) {
  EXPECT_FALSE(checkTsFiles({fixture("texts/brannoc_en.ts"), fixture("no_such_file.ts")}).isEmpty());

  QByteArray notTs("<html><body/></html>");
  QBuffer buffer(&notTs);
  buffer.open(QIODevice::ReadOnly);
  QString error;
  EXPECT_FALSE(readTs(buffer, &error));
  EXPECT_EQ(error, "not a Qt Linguist file (no <TS> element)");

  // One byte over the limit is the smallest input that has to be turned down for its size.
  QByteArray huge(kMaxFileBytes + 1, ' ');
  QBuffer big(&huge);
  big.open(QIODevice::ReadOnly);
  EXPECT_FALSE(readTs(big, &error));
  EXPECT_TRUE(error.startsWith("file larger than"));
}

TEST(TsIdCheckTest, Placeholders) {
  // The result is sorted and free of duplicates: %2 comes before %1 in the text and %1 stands
  // there twice, yet the list is %1, %2, %n.
  EXPECT_EQ(placeholders("%n logs · ≈ %2 m³ · %1 marked, %1"), (QStringList{"%1", "%2", "%n"}));
  EXPECT_EQ(placeholders("Build %build, 40%"), QStringList{});
}

}  // namespace
}  // namespace i18n_check
