#pragma once

#include <cstddef>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "local_db/session.h"
#include "local_db/table_support.h"

namespace local_db {

// Rows per chunk of a batch written a chunk at a time: large enough that the
// prepared statements dominate, small enough that a chunk of companions
// stays around a megabyte.
inline constexpr std::size_t kWriteChunk = 4096;

// The rows of a batch, made one at a time where they are written (on the
// database thread): `count` rows, the i-th by `make(i)`. Whatever `make`
// reads must stay unchanged until the write has finished.
template <typename Companion>
struct MadeRows {
  std::size_t count = 0;
  std::function<Companion(std::size_t)> make;
};

// Writes rows of the kinds `Companions...` as they are handed over, a chunk
// at a time, inside the caller's transaction; each chunk is checked for an
// insert (validateRecord) before it is written, so a bad row fails the
// transaction. When one kind has a full chunk every kind is written, in the
// order of the kinds: rows of earlier kinds (parents) reach the table before
// rows of later kinds (their children) handed over after them.
template <typename... Companions>
class ChunkedWriter {
 public:
  explicit ChunkedWriter(Session& session, std::size_t chunk = kWriteChunk) : _session(session), _chunk(chunk) {}
  ChunkedWriter(const ChunkedWriter&) = delete;
  ChunkedWriter& operator=(const ChunkedWriter&) = delete;

  template <typename Companion>
  void add(Companion row) {
    auto& buffer = std::get<std::vector<Companion>>(_buffers);
    if (buffer.capacity() == 0) buffer.reserve(_chunk);
    buffer.push_back(std::move(row));
    if (buffer.size() >= _chunk) flush();
  }

  // Writes what is buffered.
  void flush() {
    std::apply([this](auto&... buffers) { (write(buffers), ...); }, _buffers);
  }

 private:
  template <typename Companion>
  void write(std::vector<Companion>& buffer) {
    if (buffer.empty()) return;
    validateForInsert(buffer);
    _session.upsertRows(buffer);
    buffer.clear();
  }

  Session& _session;
  std::size_t _chunk;
  std::tuple<std::vector<Companions>...> _buffers;
};

// Upserts `rows` inside the caller's transaction, a chunk at a time: a large
// batch never stands as companions as a whole.
template <typename Companion>
void upsertMade(Session& session, const MadeRows<Companion>& rows, std::size_t chunk = kWriteChunk) {
  ChunkedWriter<Companion> writer(session, chunk);
  for (std::size_t i = 0; i < rows.count; ++i) writer.add(rows.make(i));
  writer.flush();
}

}  // namespace local_db
