#pragma once

#include <QByteArray>
#include <QImage>

#include "foundation/error.h"

namespace forestry_map {

// A tile that could not be loaded. Codes:
//  - kTooLarge: a body over kMaxTileBytes or an image over kMaxTileSide
//    pixels a side (neither decoded nor stored);
//  - kNotAnImage: a body that is not a PNG, JPEG or WebP image;
//  - kStatus: an answer other than 200;
//  - kNetwork: the request failed on the way (refused, reset, timed out);
//  - kCancelled: the tile was no longer wanted;
//  - kSignedOut: nobody is signed in to ask for an authenticated tile.
class TileError : public foundation::CodedError {
 public:
  static constexpr const char* kTooLarge = "tiles.too_large";
  static constexpr const char* kNotAnImage = "tiles.not_an_image";
  static constexpr const char* kStatus = "tiles.status";
  static constexpr const char* kNetwork = "tiles.network";
  static constexpr const char* kCancelled = "tiles.cancelled";
  static constexpr const char* kSignedOut = "tiles.signed_out";
  TileError(const char* code, const std::string& message) : CodedError(code, message) {}
};

inline constexpr qint64 kMaxTileBytes = 4 * 1024 * 1024;
inline constexpr int kMaxTileSide = 1024;

// Decodes a tile body into an ARGB32 premultiplied image. Only PNG, JPEG
// and WebP, told by their first bytes, are decoded; anything else is
// kNotAnImage. Bodies over kMaxTileBytes and images whose header gives more
// than kMaxTileSide a side (or no size) are refused before decoding.
// Throws TileError. Safe on any thread.
QImage decodeTileImage(const QByteArray& bytes);

}  // namespace forestry_map
