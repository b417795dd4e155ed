#pragma once

#include <cstddef>
#include <memory>

#include <QImage>
#include <QSize>

namespace forestry_map {

// Memory for a widget's full-view pictures that outlives their sizes. A map
// whose view is resized (a banner above it comes and goes) would otherwise
// make its pictures anew at each size: fresh memory, touched page by page,
// which costs a frame more than painting it. A picture taken here lies in a
// block kept from earlier pictures when one is large enough, and gives the
// block back when its last copy goes; up to `keptFree` blocks wait for the
// next pictures, the smallest ones are let go past that.
class PictureMemory {
 public:
  explicit PictureMemory(std::size_t keptFree);
  ~PictureMemory();
  PictureMemory(const PictureMemory&) = delete;
  PictureMemory& operator=(const PictureMemory&) = delete;

  // A premultiplied ARGB picture of `pixels` at `ratio`, its pixels not set;
  // a null image for an empty size or when the memory could not be had.
  QImage take(const QSize& pixels, qreal ratio);
  // Makes `picture` one of `pixels` at `ratio` (its pixels not set), its old
  // memory given back first so that it can serve the new size.
  void retake(QImage& picture, const QSize& pixels, qreal ratio);

  // Blocks held, in use or waiting, and their bytes.
  std::size_t blocks() const;
  std::size_t bytes() const;

 private:
  struct Blocks;
  // Shared with the pictures taken, which may outlive this.
  std::shared_ptr<Blocks> _blocks;
};

}  // namespace forestry_map
