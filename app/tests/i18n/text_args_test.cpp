#include <gtest/gtest.h>

#include "i18n/text_args.h"

namespace i18n {
namespace {

TEST(FillTemplateTest, PutsEachArgumentWhereItsNumberStands) {
  EXPECT_EQ(fillTemplate("Pair %1 (%2 ⟷ %3) is removed", {1, "COM10", "CNCB0"}),
            "Pair 1 (COM10 ⟷ CNCB0) is removed");
  // Another language may order the markers differently.
  EXPECT_EQ(fillTemplate("%2 baud på %1", {"COM7", 4800}), "4800 baud på COM7");
  // An argument's own text is not scanned again.
  EXPECT_EQ(fillTemplate("%1 and %2", {"%2", "b"}), "%2 and b");
  // The per-cent sign after a marker, and plain per-cent markers of a text.
  EXPECT_EQ(fillTemplate("Updating … %1%", {40}), "Updating … 40%");
  EXPECT_EQ(fillTemplate("Build %build, oldest supported %minimum", {}), "Build %build, oldest supported %minimum");
  // A marker without an argument stays visible rather than vanishing.
  EXPECT_EQ(fillTemplate("%1 at %2", {"COM1"}), "COM1 at %2");
  EXPECT_EQ(fillTemplate("100%", {"x"}), "100%");
  EXPECT_EQ(fillTemplate("%12", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "twelve"}), "twelve");
}

TEST(FillTemplateTest, CountStandsForPercentN) {
  EXPECT_EQ(fillTemplate("%n logs · ≈ %1 m³", {12.5}, 40), "40 logs · ≈ 12.5 m³");
  EXPECT_EQ(fillTemplate("%n logs", {}), "%n logs");
}

TEST(ArgTest, NumbersInTheirOrdinaryForm) {
  EXPECT_EQ(Arg(4.3).text(), "4.3");
  EXPECT_EQ(Arg(4.3f).text(), "4.3");
  EXPECT_EQ(Arg(12.5).text(), "12.5");
  EXPECT_EQ(Arg(3.0).text(), "3");
  EXPECT_EQ(Arg(-7).text(), "-7");
  EXPECT_EQ(Arg(qint64{1} << 40).text(), "1099511627776");
  EXPECT_EQ(Arg(QStringLiteral("Gran")).text(), "Gran");
  EXPECT_EQ(Arg("Tall").text(), "Tall");
}

}  // namespace
}  // namespace i18n
