/*
 * Turns assortment keys and coordinate lists into JSON text and back, and derives landing centres,
 * landing names and per-landing summaries from plain values. Decoding runs in two steps:
 * parseBounded handles syntax and depth, then each decoder checks the shape its encoder writes, so
 * both kinds of bad text end as std::invalid_argument. summariseLandings groups backend rows into
 * LandingSummary objects, whose totals are added up afresh from their assortments at each call. No
 * mutable state is shared, so the functions need no call order.
 */
#include "quorvane_api/features/forwarding/forwarding_models.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace quorvane_api {
namespace {

using nlohmann::json;

// The stored formats are at most two levels deep; anything deeper is refused
// while parsing, before it can cost stack or memory.
constexpr int kMaxDepth = 2;

// `what` names the text in the error message. The catch also takes the depth error thrown inside
// the callback, so callers see one exception type for malformed and for too deeply nested text.
json parseBounded(const std::string& text, const char* what) {
  try {
    return json::parse(text, [](int depth, json::parse_event_t, json&) {
      // The outermost array starts at depth 0, its elements are at 1 and the numbers of a
      // coordinate pair at 2. So [[1,2]] passes, while [[[1]]] throws when the 1 is reached at
      // depth 3.
      if (depth > kMaxDepth) throw std::invalid_argument("nested too deeply");
      return true;
    });
  } catch (const std::exception& e) {
    throw std::invalid_argument(std::string(what) + " is not readable: " + e.what());
  }
}

std::string trimmed(const std::string& text) {
  // Taking unsigned char matters: std::isspace is undefined for negative values, which bytes of
  // non-ASCII text can be where char is signed.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  auto begin = std::find_if_not(text.begin(), text.end(), blank);
  auto end = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  // For all-blank text the forward search stops at the end and the backward one at the start, so
  // begin lies past end and no range may be built from them.
  return begin < end ? std::string(begin, end) : std::string();
}

}  // namespace

std::int64_t LandingSummary::markingCount() const { return clampedSum(&LandingAssortment::markingCount); }

std::int64_t LandingSummary::logCount() const { return clampedSum(&LandingAssortment::logCount); }

std::int64_t LandingSummary::clampedSum(std::int64_t LandingAssortment::*count) const {
  // Exact in 128 bits (no list is long enough to overflow them), clamped
  // once at the end.
  __extension__ typedef __int128 Wide;
  Wide sum = 0;
  for (const auto& a : assortments) sum += a.*count;
  // Clamping must come before the cast, and only after the whole sum: maximum + 5 - 5 gives the
  // maximum, where clamping at each step would give 5 less.
  return static_cast<std::int64_t>(std::clamp<Wide>(sum, std::numeric_limits<std::int64_t>::min(),
                                                    std::numeric_limits<std::int64_t>::max()));
}

double LandingSummary::volumeM3() const {
  double sum = 0.0;
  for (const auto& a : assortments) sum += a.volumeM3;
  return sum;
}

std::string encodeAssortmentKeys(const std::vector<std::string>& keys) { return json(keys).dump(); }

std::vector<std::string> decodeAssortmentKeys(const std::string& text) {
  const json keys = parseBounded(text, "the assortment keys");
  if (!keys.is_array()) throw std::invalid_argument("the assortment keys are not a list");
  std::vector<std::string> result;
  for (const auto& key : keys) {
    if (!key.is_string()) throw std::invalid_argument("an assortment key is not a text");
    result.push_back(key.get<std::string>());
  }
  return result;
}

std::string encodeCoordinates(const std::vector<GeoPoint>& points) {
  // Starting from an explicit array makes an empty list come out as [] and not as null, which
  // decodeCoordinates would refuse.
  json list = json::array();
  for (const auto& point : points) list.push_back(json::array({point.latitude, point.longitude}));
  return list.dump();
}

std::optional<std::vector<GeoPoint>> decodeCoordinates(const std::optional<std::string>& text) {
  // Absent text stays distinct from the text [], which gives an empty list.
  if (!text) return std::nullopt;
  const json list = parseBounded(*text, "the coordinate list");
  if (!list.is_array()) throw std::invalid_argument("the coordinate list is not a list");
  std::vector<GeoPoint> points;
  points.reserve(list.size());
  for (const auto& pair : list) {
    // The size test must precede the element tests, since indexing a const array past its end is
    // undefined. Whole numbers pass too and are read as doubles.
    if (!pair.is_array() || pair.size() < 2 || !pair[0].is_number() || !pair[1].is_number()) {
      throw std::invalid_argument("a coordinate is not a pair of numbers");
    }
    points.push_back({pair[0].get<double>(), pair[1].get<double>()});
  }
  return points;
}

GeoPoint outlineMiddle(const std::vector<GeoPoint>& outline) {
  if (outline.size() < 3) throw std::invalid_argument("a landing outline needs at least three corners");
  double latitude = 0;
  double longitude = 0;
  for (const auto& corner : outline) {
    latitude += corner.latitude;
    longitude += corner.longitude;
  }
  const auto n = static_cast<double>(outline.size());
  return {latitude / n, longitude / n};
}

// Existing parts keep their place and new names are added only if not yet there, compared exactly
// after trimming. "Pine + Spruce" with " Spruce ", "Birch", "Birch" gives "Pine + Spruce + Birch".
std::optional<std::string> landingNamedAfter(const std::optional<std::string>& existingName,
                                             const std::vector<std::string>& assortmentNames) {
  static const std::string kJoin = " + ";
  std::vector<std::string> parts;
  const std::string existing = existingName.value_or("");
  std::size_t start = 0;
  while (true) {
    const std::size_t at = existing.find(kJoin, start);
    std::string piece = trimmed(existing.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (!piece.empty()) parts.push_back(std::move(piece));
    if (at == std::string::npos) break;
    // After a trailing separator start equals the length of the text; substr accepts that and
    // yields an empty piece, which is dropped before the loop ends.
    start = at + kJoin.size();
  }
  for (const auto& name : assortmentNames) {
    std::string piece = trimmed(name);
    if (!piece.empty() && std::find(parts.begin(), parts.end(), piece) == parts.end()) parts.push_back(piece);
  }
  if (parts.empty()) return std::nullopt;
  std::string joined = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) joined += kJoin + parts[i];
  return joined;
}

std::vector<LandingSummary> summariseLandings(const std::vector<remote_db::LandingSummaryRow>& rows) {
  std::vector<LandingSummary> summaries;
  for (const auto& row : rows) {
    // Searching all summaries lets rows of one landing arrive scattered among others. Rows are not
    // merged: each becomes its own entry.
    auto it = std::find_if(summaries.begin(), summaries.end(),
                           [&](const LandingSummary& s) { return s.landingId == row.landingId; });
    if (it == summaries.end()) {
      summaries.push_back({row.landingId, {}});
      // push_back may have moved the elements, so the iterator is taken anew.
      it = std::prev(summaries.end());
    }
    it->assortments.push_back({.assortmentKey = row.assortmentKey,
                               .name = row.assortmentName,
                               .logCount = row.logCount,
                               .volumeM3 = row.volumeM3,
                               .markingCount = row.markingCount});
  }
  for (auto& summary : summaries) {
    // Unkeyed 9 m3, keyed 2 and keyed 5 come out as keyed 5, keyed 2, unkeyed 9. The stable sort
    // leaves equal volumes in row order.
    std::stable_sort(summary.assortments.begin(), summary.assortments.end(),
                     [](const LandingAssortment& a, const LandingAssortment& b) {
                       if (a.assortmentKey.has_value() != b.assortmentKey.has_value())
                         return a.assortmentKey.has_value();
                       return a.volumeM3 > b.volumeM3;
                     });
  }
  return summaries;
}

}  // namespace quorvane_api
