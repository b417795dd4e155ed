#include "forestry_map/tiles/tile_image.h"

#include <QBuffer>
#include <QImageReader>

namespace forestry_map {

QImage decodeTileImage(const QByteArray& bytes) {
  if (bytes.size() > kMaxTileBytes) {
    throw TileError(TileError::kTooLarge, "tile body of " + std::to_string(bytes.size()) + " bytes refused");
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kMaxTileSide || size.height() > kMaxTileSide)) {
    throw TileError(TileError::kTooLarge, "tile image of " + std::to_string(size.width()) + " x " +
                                              std::to_string(size.height()) + " pixels refused");
  }
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    throw TileError(TileError::kNotAnImage, "tile body is not an image (" + reader.errorString().toStdString() + ")");
  }
  // A reader that could not tell the size before decoding.
  if (image.width() > kMaxTileSide || image.height() > kMaxTileSide) {
    throw TileError(TileError::kTooLarge, "tile image of " + std::to_string(image.width()) + " x " +
                                              std::to_string(image.height()) + " pixels refused");
  }
  if (image.format() != QImage::Format_ARGB32_Premultiplied) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  return image;
}

}  // namespace forestry_map
