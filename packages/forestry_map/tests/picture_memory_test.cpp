#include "forestry_map/picture_memory.h"

#include <gtest/gtest.h>

namespace forestry_map {
namespace {

// A view resized back and forth paints into memory it has touched already:
// a picture of a size that fits a block given back lies in that block.
TEST(PictureMemory, APictureLiesInMemoryGivenBackByALargerOne) {
  PictureMemory memory(2);
  const uchar* first = nullptr;
  {
    QImage tall = memory.take(QSize(323, 625), 1);
    ASSERT_FALSE(tall.isNull());
    EXPECT_EQ(tall.format(), QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::red);
    first = tall.constBits();
  }
  for (const QSize size : {QSize(323, 552), QSize(323, 615), QSize(323, 625)}) {
    SCOPED_TRACE(size.height());
    QImage picture = memory.take(size, 1);
    ASSERT_EQ(picture.size(), size);
    EXPECT_EQ(picture.constBits(), first);
    picture.fill(Qt::blue);
    EXPECT_EQ(picture.pixelColor(size.width() - 1, size.height() - 1), QColor(Qt::blue));
  }
  EXPECT_EQ(memory.blocks(), 1u);
  EXPECT_EQ(memory.bytes(), 323u * 625u * 4u);
}

// Pictures held at once have their own blocks; once given back, only the
// kept number waits (the largest), and a larger picture than any of them
// has a block of its own.
TEST(PictureMemory, KeepsOnlyTheLargestFreeBlocks) {
  PictureMemory memory(2);
  {
    QImage a = memory.take(QSize(100, 100), 2);
    QImage b = memory.take(QSize(100, 200), 2);
    QImage c = memory.take(QSize(100, 300), 2);
    EXPECT_EQ(a.devicePixelRatio(), 2);
    EXPECT_NE(a.constBits(), b.constBits());
    EXPECT_NE(b.constBits(), c.constBits());
    EXPECT_EQ(memory.blocks(), 3u);
  }
  EXPECT_EQ(memory.blocks(), 2u);
  EXPECT_EQ(memory.bytes(), 100u * (200u + 300u) * 4u);
  const QImage larger = memory.take(QSize(100, 400), 1);
  EXPECT_EQ(memory.blocks(), 3u);
  EXPECT_TRUE(memory.take(QSize(0, 10), 1).isNull());
}

// A picture may outlive the memory it came from (a copy kept elsewhere):
// it stays whole, and its block goes with it.
TEST(PictureMemory, APictureOutlivesItsMemory) {
  QImage kept;
  {
    PictureMemory memory(1);
    kept = memory.take(QSize(64, 48), 1);
    kept.fill(Qt::green);
  }
  kept.setPixelColor(10, 10, Qt::black);
  EXPECT_EQ(kept.pixelColor(10, 10), QColor(Qt::black));
  EXPECT_EQ(kept.pixelColor(63, 47), QColor(Qt::green));
  // A copy written to is a copy: the shared block stays as it was.
  QImage copy = kept;
  copy.fill(Qt::white);
  EXPECT_EQ(kept.pixelColor(63, 47), QColor(Qt::green));
}

}  // namespace
}  // namespace forestry_map
