/*
 * Lends pixel buffers to QImages and gets them back through the clean-up callback that QImage runs
 * when its last copy goes. take() borrows a block, wraps it in an image and attaches a
 * heap-allocated loan; cleanUp() later uses that loan to return the block. The loan shares
 * ownership of the block list, which therefore lives as long as any picture does. One mutex guards
 * the list, since a last copy may go on another thread.
 */
#include "forestry_map/picture_memory.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace forestry_map {

struct PictureMemory::Blocks {
  struct Block {
    std::unique_ptr<uchar[]> memory;
    std::size_t bytes = 0;
    bool inUse = false;
  };
  // What a picture's clean-up is given: the blocks and its own.
  struct Loan {
    std::shared_ptr<Blocks> blocks;
    Block* block = nullptr;
  };

  explicit Blocks(std::size_t kept) : keptFree(kept) {}

  // A free block of at least `bytes` (the smallest such), or a new one.
  Block* lend(std::size_t bytes) {
    std::lock_guard lock(mutex);
    Block* best = nullptr;
    for (auto& block : held) {
      if (!block->inUse && block->bytes >= bytes && (!best || block->bytes < best->bytes)) best = block.get();
    }
    if (!best) {
      auto block = std::make_unique<Block>();
      // The nothrow form turns a failed pixel allocation into a null return, which take() passes
      // on as a null image.
      block->memory.reset(new (std::nothrow) uchar[bytes]);
      if (!block->memory) return nullptr;
      block->bytes = bytes;
      best = block.get();
      held.push_back(std::move(block));
    }
    best->inUse = true;
    return best;
  }

  void giveBack(Block* block) {
    std::lock_guard lock(mutex);
    block->inUse = false;
    // Past the kept number, the smallest free blocks go.
    for (;;) {
      const auto free = std::count_if(held.begin(), held.end(), [](const auto& b) { return !b->inUse; });
      // Blocks in use do not count: with keptFree 4, three lent and five free, one free block
      // goes. It may be the one just returned, so `block` must not be touched after this loop.
      if (static_cast<std::size_t>(free) <= keptFree) return;
      auto smallest = held.end();
      for (auto it = held.begin(); it != held.end(); ++it) {
        if (!(*it)->inUse && (smallest == held.end() || (*it)->bytes < (*smallest)->bytes)) smallest = it;
      }
      held.erase(smallest);
    }
  }

  static void cleanUp(void* info) {
    // The loan may hold the last reference to the blocks; it is destroyed after giveBack() has
    // unlocked the mutex that lives in them.
    std::unique_ptr<Loan> loan(static_cast<Loan*>(info));
    loan->blocks->giveBack(loan->block);
  }

  const std::size_t keptFree;
  mutable std::mutex mutex;
  std::vector<std::unique_ptr<Block>> held;
};

PictureMemory::PictureMemory(std::size_t keptFree) : _blocks(std::make_shared<Blocks>(keptFree)) {}

PictureMemory::~PictureMemory() = default;

QImage PictureMemory::take(const QSize& pixels, qreal ratio) {
  if (pixels.isEmpty()) return {};
  // Four bytes per pixel without padding: 800 by 600 gives 3200 per line and 1,920,000 in all.
  const auto bytesPerLine = static_cast<qsizetype>(pixels.width()) * 4;
  const auto bytes = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(pixels.height());
  Blocks::Block* block = _blocks->lend(bytes);
  if (!block) return {};
  auto loan = std::make_unique<Blocks::Loan>(Blocks::Loan{_blocks, block});
  QImage image(block->memory.get(), pixels.width(), pixels.height(), bytesPerLine,
               QImage::Format_ARGB32_Premultiplied, &Blocks::cleanUp, loan.get());
  if (image.isNull()) {
    // Without an image no clean-up will run, so the block is returned by hand while `loan` frees
    // itself.
    _blocks->giveBack(block);
    return {};
  }
  loan.release();  // the image's clean-up owns it now
  image.setDevicePixelRatio(ratio);
  return image;
}

void PictureMemory::retake(QImage& picture, const QSize& pixels, qreal ratio) {
  // Assigning take() directly would keep the old block lent during the search. If another copy of
  // the picture exists, its block stays lent anyway.
  picture = QImage();
  picture = take(pixels, ratio);
}

std::size_t PictureMemory::blocks() const {
  std::lock_guard lock(_blocks->mutex);
  return _blocks->held.size();
}

std::size_t PictureMemory::bytes() const {
  std::lock_guard lock(_blocks->mutex);
  std::size_t total = 0;
  for (const auto& block : _blocks->held) total += block->bytes;
  return total;
}

}  // namespace forestry_map
