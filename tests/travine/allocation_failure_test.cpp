// What a failed allocation leaves behind. The global operator new of this test binary can be told
// to fail once, on the k-th call from now; each case walks k up from 1 until the operation goes
// through, so every allocation inside it fails once, and checks after each failure that no buffer
// was leaked and no structure was left half changed.

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#include "travine/core/ordered_map.h"
#include "travine/core/storage.h"
#include "travine/core/value.h"

namespace {

// 0: allocations succeed; k > 0: the k-th operator new call from now fails.
thread_local long calls_until_failure = 0;

}  // namespace

// GCC cannot see that the replaced operator new below takes its memory from malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  if (calls_until_failure > 0 && --calls_until_failure == 0) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Runs `op` with its first, second, ... allocation failing until it runs without reaching the
// failing call; `after_failure` checks the state after each attempt that threw. Returns how many
// attempts threw.
int fail_each_allocation(const std::function<void()>& op,
                         const std::function<void()>& after_failure) {
  for (long k = 1;; ++k) {
    calls_until_failure = k;
    bool threw = false;
    try {
      op();
    } catch (const std::exception&) {
      threw = true;
    }
    const bool reached = calls_until_failure == 0;
    calls_until_failure = 0;
    if (threw) {
      after_failure();
    } else if (!reached) {
      return static_cast<int>(k - 1);
    }
  }
}

// Bytes of the heap served by mappings of their own (every block from 128 KiB on, see below).
std::size_t heap_mapped_bytes() { return mallinfo2().hblkhd; }

// The process's virtual size in bytes.
std::size_t virtual_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * 4096;
}

class AllocationFailure : public ::testing::Test {
 protected:
  // A fixed threshold: blocks from 128 KiB on are always their own mappings, so hblkhd counts
  // exactly the large blocks alive.
  void SetUp() override { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }
};

TEST_F(AllocationFailure, StorageFreesItsBufferWhenWrappingItFails) {
  struct Case {
    const char* what;
    std::function<void()> allocate;
    std::function<std::size_t()> measure;
    std::size_t nbytes;
  };
  constexpr std::size_t HEAP_BYTES = std::size_t{1} << 20;     // calloc'd
  constexpr std::size_t MAPPED_BYTES = std::size_t{64} << 20;  // huge-page mapping
  const std::size_t object_count = HEAP_BYTES / sizeof(Travine::Value);
  const Case cases[] = {
      {"heap bytes", [] { Travine::Storage::allocate(HEAP_BYTES); }, heap_mapped_bytes, HEAP_BYTES},
      {"mapped bytes", [] { Travine::Storage::allocate(MAPPED_BYTES); }, virtual_bytes,
       MAPPED_BYTES},
      {"values", [&] { Travine::Storage::allocate_objects(object_count); }, heap_mapped_bytes,
       HEAP_BYTES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = c.measure();
    const int failures = fail_each_allocation(c.allocate, [&] {
      // Noise is far below half a buffer; one leaked buffer is not.
      EXPECT_LT(c.measure(), before + c.nbytes / 2);
    });
    EXPECT_GE(failures, 1);
    EXPECT_LT(c.measure(), before + c.nbytes / 2);
  }
}

TEST_F(AllocationFailure, AFailedInsertLeavesTheMapAsItWas) {
  // Four entries fill the vector's room, so the fifth insert must grow it; the long key needs a
  // buffer of its own. (A map this small finds its keys without an index.)
  const std::pair<std::string, int> cases[] = {{"e", 1}, {std::string(40, 'k'), 2}};
  for (const auto& [key, allocations] : cases) {
    SCOPED_TRACE(key);
    Travine::OrderedMap<std::string> map;
    for (const char* k : {"a", "b", "c", "d"})
      map.insert_or_assign(k, std::string("value of ") + k);
    const auto consistent = [&] {
      std::size_t walked = 0;
      for (auto& [k, v] : map) {
        EXPECT_EQ(map.find(k), &v) << k;
        ++walked;
      }
      EXPECT_EQ(walked, map.size());
    };
    const int failures = fail_each_allocation(
        [&] { map.insert_or_assign(key, "new"); },
        [&] {
          consistent();
          EXPECT_FALSE(map.contains(key));
          EXPECT_EQ(map.find(key), nullptr);
          EXPECT_EQ(map.keys(), (std::vector<std::string>{"a", "b", "c", "d"}));
        });
    EXPECT_GE(failures, allocations);  // the grown vector, and the long key's buffer
    consistent();
    ASSERT_NE(map.find(key), nullptr);
    EXPECT_EQ(*map.find(key), "new");
    EXPECT_EQ(map.keys(), (std::vector<std::string>{"a", "b", "c", "d", key}));
    // Erasing and inserting again still works on the repaired map.
    EXPECT_TRUE(map.erase("b"));
    map.insert_or_assign("b", "back");
    consistent();
    EXPECT_EQ(map.keys(), (std::vector<std::string>{"a", "c", "d", key, "b"}));
  }
}

}  // namespace
