/*
 * Keeps decoded images in a recency list, with a hash index of iterators into it and a running
 * byte total. Lookups and inserts move entries to the front, and eviction takes them from the
 * back.
 */
#include "forestry_map/tiles/decoded_tile_cache.h"

namespace forestry_map {

DecodedTileCache::DecodedTileCache(std::size_t maxBytes) : _maxBytes(maxBytes) {}

std::optional<QImage> DecodedTileCache::find(const Key& key) {
  auto it = _index.find(key);
  if (it == _index.end()) return std::nullopt;
  // Splicing moves the node without invalidating the iterator held in the index.
  _entries.splice(_entries.begin(), _entries, it->second);
  return it->second->image;
}

void DecodedTileCache::insert(const Key& key, QImage image) {
  const auto bytes = static_cast<std::size_t>(std::max<qsizetype>(image.sizeInBytes(), 0));
  // A replaced entry leaves first, so its bytes are not counted twice.
  if (auto it = _index.find(key); it != _index.end()) {
    _bytes -= it->second->bytes;
    _entries.erase(it->second);
    _index.erase(it);
  }
  _entries.push_front({key, std::move(image), bytes});
  _index[key] = _entries.begin();
  _bytes += bytes;
  evict();
}

void DecodedTileCache::clear() {
  _entries.clear();
  _index.clear();
  _bytes = 0;
}

void DecodedTileCache::evict() {
  // The newest entry stays even when it alone passes the bound.
  while (_bytes > _maxBytes && _entries.size() > 1) {
    auto& last = _entries.back();
    _bytes -= last.bytes;
    // The key lives in the entry, so it is used before the pop.
    _index.erase(last.key);
    _entries.pop_back();
  }
}

}  // namespace forestry_map
