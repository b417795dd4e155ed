#pragma once

#include <algorithm>
#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include <QImage>

#include "forestry_map/tiles/tile_id.h"

namespace forestry_map {

// The decoded tiles of every map view of the process, least recently used
// dropped first once their pixels pass the byte bound. Keyed by the tile
// source's key and the tile. Used on the UI thread.
class DecodedTileCache {
 public:
  struct Key {
    std::string source;
    TileId tile;
    bool operator==(const Key&) const = default;
  };

  explicit DecodedTileCache(std::size_t maxBytes = 192u * 1024u * 1024u);

  // The image, marked as used now; none when absent.
  std::optional<QImage> find(const Key& key);
  bool contains(const Key& key) const { return _index.contains(key); }
  void insert(const Key& key, QImage image);
  void clear();

  std::size_t bytes() const { return _bytes; }
  std::size_t maxBytes() const { return _maxBytes; }
  std::size_t size() const { return _entries.size(); }

 private:
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      return std::hash<std::string>()(key.source) ^ (std::hash<TileId>()(key.tile) << 1);
    }
  };
  struct Entry {
    Key key;
    QImage image;
    std::size_t bytes;
  };
  void evict();

  std::size_t _maxBytes;
  std::size_t _bytes = 0;
  std::list<Entry> _entries;  // most recently used first
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> _index;
};

}  // namespace forestry_map
