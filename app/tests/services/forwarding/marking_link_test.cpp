// Which load and assortment a new marking belongs to.
#include <gtest/gtest.h>

#include "services/forwarding/marking_link.h"
#include "stem_builder.h"

using forwarding_test::kOrigin;
using forwarding_test::offset;
using services::linkMarking;
using services::LoadState;
using services::MarkingLink;

namespace {

const shared_kernel::DateTime kNow = shared_kernel::DateTime::utc(2025, 3, 1, 9);

// Takes microseconds so that a case can stand a single microsecond past the 30 minute limit.
services::LoadDrop dropAt(const std::string& landing, std::int64_t microsAgo) {
  return {landing, kNow.addMicroseconds(-microsAgo)};
}

constexpr std::int64_t kMinute = 60'000'000;

}  // namespace

TEST(MarkingLink, Rules) {
  const services::ForwarderLoad load{"L", 9, 1, std::nullopt, {"A", "B", "C", "D"}};
  const auto landingAt = [](double metres) {
    const auto p = offset(kOrigin, metres, 0);
    return services::Landing{"near", p.latitude, p.longitude, std::nullopt, kNow, std::nullopt};
  };
  // Only "near" is a known landing. A drop at "far" names a landing that is not in the map, so it
  // takes the assortment off the load without making it a nearby one.
  const std::map<std::string, services::Landing> landings{{"near", landingAt(40)}};
  const std::map<std::string, services::LoadDrop> abDown{{"A", dropAt("near", 10 * kMinute)},
                                                              {"B", dropAt("near", 10 * kMinute)}};

  struct Case {
    const char* what;
    std::optional<LoadState> active;
    std::optional<std::string> chosen;
    std::optional<LoadState> last;
    MarkingLink expected;
  };
  // An expected link holds the load id, the key when exactly one fits, and otherwise the
  // candidates. A chosen key wins over the nearby drops; an unknown one such as X makes all four
  // keys candidates even though A and B lie near. In the "far" case A, B and D are down, which
  // leaves C as the only one on board. With A and B a microsecond too old, C and D remain on board
  // and both are offered.
  const Case cases[] = {
      {"chosen key of the load", LoadState{load, abDown}, "D", std::nullopt, {"L", "D", {}}},
      {"chosen key not on the load skips rule 1", LoadState{load, abDown}, "X", std::nullopt,
       {"L", std::nullopt, {"A", "B", "C", "D"}}},
      {"one put down nearby", LoadState{load, {{"B", dropAt("near", 30 * kMinute)}}}, std::nullopt, std::nullopt,
       {"L", "B", {}}},
      {"one on board", LoadState{load, {{"A", dropAt("far", 1)}, {"B", dropAt("far", 1)}, {"D", dropAt("far", 1)}}},
       std::nullopt, std::nullopt, {"L", "C", {}}},
      {"drop 30 min and 1 µs old is not near",
       LoadState{load, {{"A", dropAt("near", 30 * kMinute + 1)}, {"B", dropAt("near", 30 * kMinute + 1)}}},
       std::nullopt, std::nullopt, {"L", std::nullopt, {"C", "D"}}},
      {"no active load, none near", std::nullopt, "A", LoadState{load, {{"A", dropAt("near", 31 * kMinute)}}}, {}},
      {"no active load, one near", std::nullopt, std::nullopt, LoadState{load, {{"C", dropAt("near", kMinute)}}},
       {"L", "C", {}}},
      {"no active load, several near", std::nullopt, std::nullopt, LoadState{load, abDown},
       {"L", std::nullopt, {"A", "B"}}},
      {"no load at all", std::nullopt, std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(linkMarking(c.active, c.chosen, landings, c.last, kNow, kOrigin), c.expected) << c.what;
  }
  // A landing 101 m away is not near.
  const std::map<std::string, services::Landing> far{{"near", landingAt(101)}};
  // The same drops gave A and B as candidates with the landing at 40 m, so the distance alone
  // empties the link here.
  EXPECT_EQ(linkMarking(std::nullopt, std::nullopt, far, LoadState{load, abDown}, kNow, kOrigin), MarkingLink{});
}

TEST(AssortmentQuestion, OneCandidateAfterTheOther) {
  // A single candidate leaves nothing to ask, so there is no question.
  EXPECT_FALSE(services::AssortmentQuestion::first({"A"}, 1, "m", kNow));
  auto q = services::AssortmentQuestion::first({"A", "B"}, 1, "m", kNow);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->assortmentKey(), "A");
  // The share of the 5 seconds still left: 1.25 s gone gives 1 - 1.25 / 5 = 0.75. Past the end it
  // stays at 0 and does not go negative.
  EXPECT_DOUBLE_EQ(q->remaining(kNow.addMilliseconds(1250)), 0.75);
  EXPECT_DOUBLE_EQ(q->remaining(kNow.addSeconds(6)), 0.0);
  auto next = q->next(kNow.addSeconds(5));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->assortmentKey(), "B");
  EXPECT_EQ(next->shownAt, kNow.addSeconds(5));
  // B was the last candidate, so the questions end here and do not start over with A.
  EXPECT_FALSE(next->next(kNow.addSeconds(10)));
}
