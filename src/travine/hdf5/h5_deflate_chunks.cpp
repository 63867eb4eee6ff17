/*
 * Compresses a dataset's chunks outside the HDF5 library and hands it the finished zlib streams.
 * The grid works out where each chunk lies and copies its elements into a scratch buffer, padding
 * at the edges. Chunks go in batches: the calling thread and at most one worker compress a batch,
 * then, after the worker has been joined, the calling thread alone writes it in chunk order. No
 * HDF5 call is made on the worker.
 */
#include "travine/hdf5/h5_deflate_chunks.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <thread>

#include "travine/core/errors.h"

namespace Travine::h5 {

namespace {

// Chunks compressed together before they are written, bounding the compressed bytes held.
constexpr std::size_t CHUNKS_PER_BATCH = 8;

using Compressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;

// Levels outside 0 to 9 are clamped, so -1 gives 0 and 12 gives 9.
Compressor make_compressor(int level) {
  Compressor c(libdeflate_alloc_compressor(std::clamp(level, 0, 9)), libdeflate_free_compressor);
  if (!c) throw std::bad_alloc();
  return c;
}

// The chunk grid of a dataset: chunk k's offset in elements, and the gathering of its elements.
class ChunkGrid {
 public:
  // The data, shape and chunk sizes are held by pointer and reference, so they must outlive the
  // grid. Each chunk size must be above 0, as it is a divisor.
  ChunkGrid(const std::byte* data, const Shape& shape, const std::vector<hsize_t>& chunk,
            std::size_t element_size)
      : data_(data),
        shape_(shape),
        chunk_(chunk),
        element_size_(element_size),
        counts_(shape.size()) {
    count_ = 1;
    chunk_elements_ = 1;
    for (std::size_t d = 0; d < shape.size(); ++d) {
      // Rounds up so that a partial chunk counts: 10 elements in chunks of 4 give (10 + 3) / 4 =
      // 3. An axis of length 0 makes the total 0, and then nothing is written.
      counts_[d] = (static_cast<hsize_t>(shape[d]) + chunk[d] - 1) / chunk[d];
      count_ *= counts_[d];
      chunk_elements_ *= chunk[d];
    }
  }

  std::size_t count() const { return static_cast<std::size_t>(count_); }
  std::size_t chunk_bytes() const {
    return static_cast<std::size_t>(chunk_elements_) * element_size_;
  }

  std::vector<hsize_t> offset(std::size_t k) const {
    std::vector<hsize_t> at(shape_.size());
    auto rest = static_cast<hsize_t>(k);
    // Reads k as a number whose digits are chunk positions, the last axis changing fastest. For
    // shape {10, 6} and chunks {4, 3} the counts are {3, 2}; k = 3 gives 3 % 2 = 1, then 1 % 3 =
    // 1, so the offset is {4, 3}.
    for (std::size_t d = shape_.size(); d-- > 0;) {
      at[d] = (rest % counts_[d]) * chunk_[d];
      rest /= counts_[d];
    }
    return at;
  }

  // The elements of the chunk at `at` into `out` (chunk_bytes() bytes), row by row of the last
  // axis; zeros where the chunk reaches past the dataset.
  void gather(const std::vector<hsize_t>& at, std::byte* out) const {
    const std::size_t n = shape_.size();
    std::vector<hsize_t> extent(n);
    bool whole = true;
    for (std::size_t d = 0; d < n; ++d) {
      // The part of the chunk inside the dataset: at offset 8 of 10 with chunks of 4, only 2
      // elements.
      extent[d] = std::min<hsize_t>(chunk_[d], static_cast<hsize_t>(shape_[d]) - at[d]);
      whole = whole && extent[d] == chunk_[d];
    }
    // The scratch buffer still holds the chunk gathered before, whose bytes would otherwise end up
    // in the padding.
    if (!whole) std::memset(out, 0, chunk_bytes());
    // One copy covers a contiguous row of the last axis, so the shape needs at least one axis.
    const std::size_t run = static_cast<std::size_t>(extent[n - 1]) * element_size_;
    std::vector<hsize_t> i(n, 0);  // position inside the chunk, the last axis left at 0
    for (;;) {
      std::size_t source = 0, target = 0;
      for (std::size_t d = 0; d < n; ++d) {
        // Row-major positions: the source counts in the dataset's shape, the target in the full
        // chunk's shape, so a cut-off row still lands where a full chunk would have it.
        source =
            source * static_cast<std::size_t>(shape_[d]) + static_cast<std::size_t>(at[d] + i[d]);
        target = target * static_cast<std::size_t>(chunk_[d]) + static_cast<std::size_t>(i[d]);
      }
      std::memcpy(out + target * element_size_, data_ + source * element_size_, run);
      std::size_t d = n - 1;
      // Steps the axes before the last like an odometer. When all of them have rolled over, d
      // wraps to the largest size_t, which ends the copy; with a single axis that happens after
      // the first row.
      while (d-- > 0) {
        if (++i[d] < extent[d]) break;
        i[d] = 0;
      }
      if (d == static_cast<std::size_t>(-1)) return;
    }
  }

 private:
  const std::byte* data_;
  const Shape& shape_;
  const std::vector<hsize_t>& chunk_;
  std::size_t element_size_;
  std::vector<hsize_t> counts_;
  hsize_t count_ = 1;
  hsize_t chunk_elements_ = 1;
};

}  // namespace

bool deflates_chunks_itself(DType dtype) {
  return dtype.is_integer() || dtype.kind() == DTypeKind::Float32 ||
         dtype.kind() == DTypeKind::Float64;
}

void write_deflated_chunks(hid_t dataset, const std::byte* data, const Shape& shape,
                           const std::vector<hsize_t>& chunk, std::size_t element_size, int level) {
  const ChunkGrid grid(data, shape, chunk, element_size);
  const std::size_t bytes = grid.chunk_bytes();
  // A libdeflate compressor must not be used by two threads at once, so each thread gets its own.
  Compressor mine = make_compressor(level), theirs = make_compressor(level);
  const std::size_t bound = libdeflate_zlib_compress_bound(mine.get(), bytes);
  // Buffers kept by the calling thread from call to call: fresh memory would cost a page fault
  // per page on every dataset.
  thread_local std::vector<std::byte> kept_plain[2];
  thread_local std::vector<std::byte> kept_packed[CHUNKS_PER_BATCH];
  // The caller's buffers by reference: the worker would see its own, empty, thread_local ones.
  auto& plain = kept_plain;
  auto& packed = kept_packed;
  // The buffers only grow, so they may be larger than this dataset needs; the calls below pass
  // bytes and bound, not the vector sizes.
  for (auto& p : plain) p.resize(std::max(p.size(), bytes));
  for (auto& p : packed) p.resize(std::max(p.size(), bound));
  std::size_t packed_size[CHUNKS_PER_BATCH] = {};
  for (std::size_t first = 0; first < grid.count(); first += CHUNKS_PER_BATCH) {
    const std::size_t batch = std::min(CHUNKS_PER_BATCH, grid.count() - first);
    std::atomic<std::size_t> next{0};
    const auto work = [&](libdeflate_compressor* c, std::byte* scratch) {
      // Both threads draw from one counter, so each index is compressed once and a faster thread
      // takes more chunks. Results go to slot j, which keeps the order independent of who finishes
      // first.
      for (std::size_t j = next++; j < batch; j = next++) {
        grid.gather(grid.offset(first + j), scratch);
        packed_size[j] = libdeflate_zlib_compress(c, scratch, bytes, packed[j].data(), bound);
      }
    };
    std::exception_ptr worker_error;
    std::thread worker;
    if (batch > 1 && std::thread::hardware_concurrency() > 1) {
      worker = std::thread([&] {
        // An exception leaving a thread's function would terminate the process, so it is kept and
        // thrown again after the join.
        try {
          work(theirs.get(), plain[1].data());
        } catch (...) {
          worker_error = std::current_exception();
        }
      });
    }
    try {
      work(mine.get(), plain[0].data());
    } catch (...) {
      // Makes the worker stop after its current chunk. It must be joined before the throw, because
      // it uses locals of this function and destroying a joinable thread terminates the process.
      next = batch;
      if (worker.joinable()) worker.join();
      throw;
    }
    if (worker.joinable()) worker.join();
    if (worker_error) std::rethrow_exception(worker_error);
    for (std::size_t j = 0; j < batch; ++j) {
      // libdeflate returns 0 when the output did not fit.
      if (packed_size[j] == 0) throw InvalidValueError("unable to compress a dataset chunk");
      const std::vector<hsize_t> at = grid.offset(first + j);
      // The filter mask 0 says that no filter was skipped, so the dataset's filter pipeline must
      // match a plain zlib stream.
      check(H5Dwrite_chunk(dataset, H5P_DEFAULT, 0, at.data(), packed_size[j], packed[j].data()),
            "unable to write data");
    }
  }
}

}  // namespace Travine::h5
