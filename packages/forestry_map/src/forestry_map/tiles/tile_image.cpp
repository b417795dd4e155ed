#include "forestry_map/tiles/tile_image.h"

#include <QBuffer>
#include <QImageReader>

namespace forestry_map {

namespace {

// The formats tile servers send, told by their first bytes (never by what a
// server calls them or by what an image reader would guess).
const char* tileFormatOf(const QByteArray& bytes) {
  if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return "png";
  if (bytes.startsWith("\xff\xd8\xff")) return "jpeg";
  if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return "webp";
  return nullptr;
}

TileError tooLarge(const QSize& size) {
  return TileError(TileError::kTooLarge, "tile image of " + std::to_string(size.width()) + " x " +
                                             std::to_string(size.height()) + " pixels refused");
}

}  // namespace

QImage decodeTileImage(const QByteArray& bytes) {
  if (bytes.size() > kMaxTileBytes) {
    throw TileError(TileError::kTooLarge, "tile body of " + std::to_string(bytes.size()) + " bytes refused");
  }
  const char* format = tileFormatOf(bytes);
  if (!format) throw TileError(TileError::kNotAnImage, "tile body is not a PNG, JPEG or WebP image");
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  // The size from the image's header, before anything is decoded: an image
  // that does not tell it is not decoded at all.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) {
    throw TileError(TileError::kNotAnImage, "tile image without a readable size (" + reader.errorString().toStdString() + ")");
  }
  if (size.width() > kMaxTileSide || size.height() > kMaxTileSide) throw tooLarge(size);
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    throw TileError(TileError::kNotAnImage, "tile body is not an image (" + reader.errorString().toStdString() + ")");
  }
  // A header that told less than the truth.
  if (image.width() > kMaxTileSide || image.height() > kMaxTileSide) throw tooLarge(image.size());
  if (image.format() != QImage::Format_ARGB32_Premultiplied) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  return image;
}

}  // namespace forestry_map
