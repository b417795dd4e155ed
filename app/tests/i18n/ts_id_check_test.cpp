#include <QBuffer>
#include <gtest/gtest.h>

#include "ts_id_check.h"

namespace i18n_check {
namespace {

QString source(const char* relative) { return QStringLiteral(BRANNOC_SOURCE_DIR) + QString::fromUtf8(relative); }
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

TEST(TsIdCheckTest, EachBrokenFileIsCaughtWithItsReason) {
  const struct {
    const char* file;
    const char* problem;
  } cases[] = {
      {"texts/brannoc_sv.ts", "brannoc_sv.ts lacks demo.englishOnly"},
      {"sv_extra_id.ts", "brannoc_en.ts lacks demo.swedishOnly"},
      {"sv_lost_parameter.ts", "demo.port translation has placeholders %2, its source %1 %2"},
      {"sv_other_parameters.ts", "demo.port: parameters %1 %2 in"},
      {"sv_no_plural.ts", "demo.logs: plural forms in"},
      {"sv_unfinished.ts", "demo.plain is not finished"},
      {"sv_twice.ts", "demo.plain appears twice"},
      {"sv_malformed.ts", "malformed XML"},
  };
  for (const auto& c : cases) {
    const QStringList problems = checkTsFiles({fixture("texts/brannoc_en.ts"), fixture(c.file)});
    EXPECT_TRUE(joined(problems).find(c.problem) != std::string::npos)
        << c.file << " gave:\n" << joined(problems);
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

  QByteArray huge(kMaxFileBytes + 1, ' ');
  QBuffer big(&huge);
  big.open(QIODevice::ReadOnly);
  EXPECT_FALSE(readTs(big, &error));
  EXPECT_TRUE(error.startsWith("file larger than"));
}

TEST(TsIdCheckTest, Placeholders) {
  EXPECT_EQ(placeholders("%n logs · ≈ %2 m³ · %1 marked, %1"), (QStringList{"%1", "%2", "%n"}));
  EXPECT_EQ(placeholders("Build %build, 40%"), QStringList{});
}

}  // namespace
}  // namespace i18n_check
