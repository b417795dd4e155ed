#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace gps {

// The size and nesting limits of the machine-wide mirror files (the pair
// list, the set-up plan): anything larger or deeper is not one of ours.
inline constexpr std::size_t kMirrorFileLimit = 64 * 1024;
inline constexpr int kMirrorFileDepth = 4;

// `text` decoded as JSON when it is at most `maxBytes` long and no array or
// object in it lies deeper than `maxDepth` levels (the top level is 1);
// none otherwise or when it is not JSON. Never throws.
std::optional<nlohmann::json> parseBoundedJson(const std::string& text, std::size_t maxBytes = kMirrorFileLimit,
                                               int maxDepth = kMirrorFileDepth);

// The file read whole, when it exists and is at most `maxBytes` long; none
// otherwise. Only `maxBytes` + 1 bytes are ever read.
std::optional<std::string> readBoundedFile(const std::filesystem::path& file, std::size_t maxBytes = kMirrorFileLimit);

}  // namespace gps
