/*
 * Reads small JSON files within fixed bounds: one function loads a file up to a byte limit, the
 * other checks length and nesting before the parser builds a value.
 */
#include "gps/mirror/bounded_json.h"

#include <fstream>

namespace gps {

std::optional<nlohmann::json> parseBoundedJson(const std::string& text, std::size_t maxBytes, int maxDepth) {
  if (text.size() > maxBytes) return std::nullopt;
  // The depth is checked on the text before the parser builds anything.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    // Brackets inside a string are text, so {"a": "[[["} has depth 1.
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return std::nullopt;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<std::string> readBoundedFile(const std::filesystem::path& file, std::size_t maxBytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // Room for one byte over the limit tells a file of exactly maxBytes from a longer one without
  // asking for its size.
  std::string text(maxBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got > maxBytes || in.bad()) return std::nullopt;
  text.resize(got);
  return text;
}

}  // namespace gps
