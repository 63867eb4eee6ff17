#include "travine/mat/mat_inflate.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>

namespace Travine {

namespace {

// Output per decoder call, and consumed input gathered before it is handed back.
constexpr std::size_t OUTPUT_STEP = std::size_t{4} << 20;
constexpr std::size_t RELEASE_STEP = std::size_t{4} << 20;
// Input handed to the decoder at once (its counts are 32-bit).
constexpr std::size_t INPUT_STEP = std::size_t{1} << 30;

}  // namespace

InflateStream::InflateStream(const MappedFile& file, std::size_t offset, std::size_t nbytes)
    : file_(file), offset_(offset), nbytes_(nbytes), state_(std::make_unique<inflate_state>()) {
  isal_inflate_init(state_.get());
  state_->crc_flag = ISAL_ZLIB;  // the zlib header and Adler-32 trailer are checked
}

InflateStream::~InflateStream() = default;

bool InflateStream::read(std::byte* out, std::size_t n) {
  inflate_state& st = *state_;
  while (n > 0) {
    if (ended_ || failed_) return false;
    if (st.avail_in == 0 && fed_ < nbytes_) {
      const std::size_t step = std::min(nbytes_ - fed_, INPUT_STEP);
      st.next_in =
          reinterpret_cast<std::uint8_t*>(const_cast<std::byte*>(file_.data() + offset_ + fed_));
      st.avail_in = static_cast<std::uint32_t>(step);
      fed_ += step;
    }
    const std::size_t step = std::min(n, OUTPUT_STEP);
    const std::uint32_t in_before = st.avail_in;
    st.next_out = reinterpret_cast<std::uint8_t*>(out);
    st.avail_out = static_cast<std::uint32_t>(step);
    const int rc = isal_inflate(&st);
    const std::size_t produced = step - st.avail_out;
    out += produced;
    n -= produced;
    if (rc != ISAL_DECOMP_OK) {
      failed_ = true;
    } else if (st.block_state == ISAL_BLOCK_FINISH) {
      ended_ = true;
    } else if (produced == 0 && st.avail_in == in_before) {
      failed_ = true;  // no progress: the input ran out inside the stream
    }
    release_consumed(false);
  }
  return true;
}

bool InflateStream::skip(std::size_t n) {
  std::byte scratch[16384];
  while (n > 0) {
    const std::size_t step = std::min(n, sizeof scratch);
    if (!read(scratch, step)) return false;
    n -= step;
  }
  return true;
}

bool InflateStream::ends_here() {
  std::byte extra;
  // Reading on either produces a byte the stream should not have, or reaches its end.
  const bool longer = !ended_ && read(&extra, 1);
  release_consumed(true);
  return ended_ && !longer;
}

void InflateStream::release_consumed(bool all) {
  const std::size_t consumed = fed_ - state_->avail_in;
  if (consumed - released_ < RELEASE_STEP && !all) return;
  file_.release(offset_ + released_, consumed - released_);
  released_ = consumed;
}

}  // namespace Travine
