// Decoding tile bodies: the formats the tile servers send (PNG, JPEG, WebP,
// told by their first bytes), and the limits on what is decoded at all.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include "forestry_map/tiles/tile_image.h"

using namespace forestry_map;

namespace {

// The buffer writes straight into the returned array. A format that cannot be written is reported
// but does not stop the test, because a fatal assertion cannot be used in a function that returns
// a value.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

// A new QImage holds uninitialised pixels, so the fill is what makes the content predictable.
QImage filled(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// Gives the error code, or "decoded" when nothing was thrown, so one table can hold accepted and
// refused bodies. The picture itself is dropped.
std::string codeOf(const QByteArray& bytes) {
  try {
    decodeTileImage(bytes);
  } catch (const TileError& error) {
    return error.code();
  }
  return "decoded";
}

}  // namespace

TEST(TileImage, WebpIsReadableByTheImageReader) {
  // Fatal, because without the plugin the later steps would fail for a reason that has nothing to
  // do with decoding tiles.
  ASSERT_TRUE(QImageReader::supportedImageFormats().contains("webp")) << "the image-formats plugins are missing";
  const QByteArray webp = encoded(filled(256, 256, QColor(10, 200, 30)), "WEBP");
  QBuffer buffer;
  buffer.setData(webp);
  QImageReader reader(&buffer);
  EXPECT_EQ(reader.format(), "webp");
  const QImage image = decodeTileImage(webp);
  EXPECT_EQ(image.size(), QSize(256, 256));
  const QColor probe = image.pixelColor(128, 128);
  // WebP was saved lossily, so the channels may drift a little from 200 and 10.
  EXPECT_NEAR(probe.green(), 200, 8);
  EXPECT_NEAR(probe.red(), 10, 8);
}

TEST(TileImage, DecodesTheTileFormatsAndRefusesWhatIsNoTileImage) {
  struct Case {
    const char* what;
    QByteArray body;
    std::string code;
  };
  QByteArray overBound = encoded(filled(256, 256, Qt::red), "PNG");
  // The PNG in front is whole and the zeros alone reach the limit, so the total is over it
  // whatever the picture's size, and only the length can be the reason for refusal.
  overBound.append(QByteArray(kMaxTileBytes, '\0'));
  // Sides of 1024 and 1025 pixels test the bound from both sides. The GIF and RIFF bodies state
  // their lengths because they contain zero bytes, at which a plain C string would end.
  const std::vector<Case> cases = {
      {"png", encoded(filled(256, 256, Qt::blue), "PNG"), "decoded"},
      {"jpeg", encoded(filled(256, 256, Qt::blue), "JPEG"), "decoded"},
      {"a 1024-px side is still a tile", encoded(filled(1024, 8, Qt::blue), "PNG"), "decoded"},
      {"wider than 1024 px", encoded(filled(1025, 8, Qt::blue), "PNG"), TileError::kTooLarge},
      {"taller than 1024 px (webp)", encoded(filled(8, 2000, Qt::blue), "WEBP"), TileError::kTooLarge},
      {"a body over 4 MB", overBound, TileError::kTooLarge},
      {"an HTML page", "<!DOCTYPE html><html><body>busy</body></html>", TileError::kNotAnImage},
      {"empty", QByteArray(), TileError::kNotAnImage},
      {"a broken png", encoded(filled(256, 256, Qt::blue), "PNG").left(60), TileError::kNotAnImage},
      // Formats an image reader knows but tile servers never send: never
      // decoded, whatever their size.
      {"an svg drawing",
       "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\">"
       "<rect width=\"256\" height=\"256\" fill=\"green\"/></svg>",
       TileError::kNotAnImage},
      {"a bitmap", encoded(filled(256, 256, Qt::blue), "BMP"), TileError::kNotAnImage},
      {"a gif", QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02" "D\x01\x00;", 35),
       TileError::kNotAnImage},
      {"a png with a jpeg's first bytes", QByteArray("\xff\xd8\xff") + encoded(filled(256, 256, Qt::blue), "PNG"),
       TileError::kNotAnImage},
      {"a riff file that is no webp", QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16), TileError::kNotAnImage},
  };
  for (const auto& c : cases) EXPECT_EQ(codeOf(c.body), c.code) << c.what;
}
