#include "app/signal_io/summary_levels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "app/signal_io/double_double.h"
#include "travine/core/errors.h"
#include "travine/core/huge_pages.h"

namespace kestrion {

namespace {

using Int128 = __int128;
using UInt128 = unsigned __int128;

constexpr std::int64_t BUCKET = SummaryLevels::FIRST_BUCKET;
constexpr std::int64_t FAN_OUT = SummaryLevels::FAN_OUT;
// Level-0 buckets between two looks at the progress (64 Ki samples).
constexpr std::int64_t BUCKETS_PER_STEP = 256;

// A float16's bits as a float, exactly: a normal or subnormal half shifted into a float's place
// is its value times 2^-112, and infinities and NaN keep an all-ones exponent.
inline float half_to_float(std::uint16_t h) {
  const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
  const std::uint32_t magnitude = static_cast<std::uint32_t>(h & 0x7fffu) << 13;
  float f = std::bit_cast<float>(magnitude) * 0x1p112f;
  if (magnitude >= (0x7c00u << 13)) f = std::bit_cast<float>(magnitude | 0x7f800000u);
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) | sign);
}

// The bits of a float that is exactly a float16 value (every extreme of float16 samples is).
inline std::uint16_t float_to_half(float f) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
  const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
  const float magnitude = std::abs(f);
  if (!(magnitude < 0x1p16f)) {  // infinity or NaN
    return static_cast<std::uint16_t>(sign | 0x7c00u | (std::isnan(f) ? 0x200u : 0u));
  }
  const std::uint32_t shifted = std::bit_cast<std::uint32_t>(magnitude * 0x1p-112f);
  return static_cast<std::uint16_t>(sign | (shifted >> 13));
}

// |v| of an integer of at most 32 bits.
template <typename V>
std::uint64_t magnitude(V v) {
  if constexpr (std::is_signed_v<V>) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(v))
                 : static_cast<std::uint64_t>(v);
  } else {
    return v;
  }
}

// ---- How each element type is read, compared, kept and summed --------------------------------
//
// Sample: the element as stored. Value: what is compared, an exact image of the 64-bit real the
// drawing converts the element to (real() gives that real). Stored: a bucket's extremes.
// Sum0/Square0: a level-0 bucket's sums, narrow enough for the memory bound; Sum/Square: the sums
// of higher levels and of ranges. has_nan: buckets count their samples that are not NaN.
// keeps_positions: level-0 buckets keep where in them their first smallest and first largest
// sample lie, so that locating a range's extremes reads no samples.

// Integers: samples are their own values and every one counts; the sums are exact.
template <typename T, typename S0, typename Q0, typename Q>
struct IntegerKindBase {
  using Sample = T;
  using Value = T;
  using Stored = T;
  using Sum0 = S0;
  using Square0 = Q0;
  using Sum = Int128;
  using Square = Q;
  static constexpr bool has_nan = false;
  static constexpr bool samples_are_values = true;
  static constexpr bool keeps_positions = true;
  static Value value(Sample s) { return s; }
  static double real(Value v) { return static_cast<double>(v); }
  static Stored store(Value v) { return v; }
  static Value load(Stored s) { return s; }
  static constexpr Value highest() { return std::numeric_limits<T>::max(); }
  static constexpr Value lowest() { return std::numeric_limits<T>::lowest(); }
};

// Up to 32 bits: the sums of squares are exact too.
template <typename T, typename S0, typename Q0>
struct IntKind : IntegerKindBase<T, S0, Q0, UInt128> {
  static void add(T v, Int128& sum, UInt128& square) {
    sum += v;
    const std::uint64_t m = magnitude(v);
    square += static_cast<UInt128>(m * m);
  }
};

// Booleans are their byte read as 0 or 1.
struct BoolKind : IntKind<std::uint8_t, std::uint16_t, std::uint32_t> {
  static constexpr bool samples_are_values = false;
  static Value value(Sample s) { return s != 0; }
};

// 64-bit integers: the squares (up to 2^128 each) are summed as reals.
template <typename T>
struct WideIntKind : IntegerKindBase<T, Int128, double, DoubleDouble> {
  static void add(T v, Int128& sum, DoubleDouble& square) {
    sum += v;
    const auto d = static_cast<double>(v);
    square.add(d * d);
  }
};

// Reals: float32 and float64 as they are, float16 compared as float, complex samples as the
// magnitude the drawing shows (kept as float64).
template <typename T, typename V, typename S>
struct RealKindBase {
  using Sample = T;
  using Value = V;
  using Stored = S;
  using Sum0 = DoubleDouble;
  using Square0 = DoubleDouble;
  using Sum = DoubleDouble;
  using Square = DoubleDouble;
  static constexpr bool has_nan = true;
  static constexpr bool samples_are_values = std::is_same_v<T, V>;
  static constexpr bool keeps_positions = true;
  // The square of a value that came from a float is exact in a 64-bit real.
  static constexpr bool exact_squares = sizeof(V) == 4;
  static double real(Value v) { return static_cast<double>(v); }
  static constexpr Value highest() { return std::numeric_limits<V>::infinity(); }
  static constexpr Value lowest() { return -std::numeric_limits<V>::infinity(); }
  static void add(Value v, Sum& sum, Square& square) {
    const auto d = static_cast<double>(v);
    sum.add(d);
    const DoubleDouble sq = exact_product(d, d);
    square.add(sq.hi);
    square.lo += sq.lo;
  }
};

template <typename T>
struct RealKind : RealKindBase<T, T, T> {
  static T value(T s) { return s; }
  static T store(T v) { return v; }
  static T load(T s) { return s; }
};

// float16 buckets keep plain sums: a sum of 256 halves is exact in a 64-bit real (they are
// multiples of 2^-24 below 2^16), and their squares are summed as reals.
struct HalfKind : RealKindBase<std::uint16_t, float, std::uint16_t> {
  using Sum0 = double;
  using Square0 = double;
  // Their buckets have no room left for the positions of their extremes within 5 %: a range's
  // extremes are located by reading their bucket.
  static constexpr bool keeps_positions = false;
  static float value(std::uint16_t s) { return half_to_float(s); }
  static std::uint16_t store(float v) { return float_to_half(v); }
  static float load(std::uint16_t s) { return half_to_float(s); }
};

template <typename F>
struct ComplexKind : RealKindBase<std::complex<F>, double, double> {
  // A complex64 magnitude is a float, so its square is exact too.
  static constexpr bool exact_squares = std::is_same_v<F, float>;
  static double value(const std::complex<F>& s) { return static_cast<double>(std::abs(s)); }
  static double store(double v) { return v; }
  static double load(double s) { return s; }
};

// ---- Level-0 buckets ------------------------------------------------------------------------

template <typename K>
struct BucketRecord {
  typename K::Value lo;
  typename K::Value hi;
  typename K::Sum0 sum;
  typename K::Square0 square;
  int count;
};

// The first of `count` samples from p (every `step`-th) whose real is `value`; the last when
// none is. Where samples are their own values and those map one to one to reals, sixteen bytes
// of them are compared at a time while none matches.
template <typename K>
std::int64_t find_first(const typename K::Sample* p, std::int64_t count, std::int64_t step,
                        double value) {
  using Value = typename K::Value;
  std::int64_t k = 0;
  if constexpr (K::samples_are_values && (sizeof(Value) <= 4 || std::is_floating_point_v<Value>)) {
    const auto target = static_cast<Value>(value);
    if (step == 1) {
      using Vector [[gnu::vector_size(16)]] = Value;
      constexpr std::int64_t PER_VECTOR = 16 / sizeof(Value);
      for (; k + PER_VECTOR <= count; k += PER_VECTOR) {
        Vector v;
        std::memcpy(&v, p + k, sizeof v);
        const auto equal = v == target;
        std::uint64_t halves[2];
        std::memcpy(halves, &equal, sizeof halves);
        if ((halves[0] | halves[1]) != 0) break;
      }
    }
    while (k + 1 < count && p[k * step] != target) ++k;
  } else {
    while (k + 1 < count && K::real(K::value(p[k * step])) != value) ++k;
  }
  return k;
}

// Integers up to 32 bits: exact sums in independent lanes the compiler vectorises.
template <typename K>
BucketRecord<K> integer_bucket(const typename K::Sample* p) {
  using V = typename K::Value;
  V lo = K::value(p[0]);
  V hi = lo;
  if constexpr (sizeof(V) <= 2) {
    // Squares below 2^32 each, their sum below 2^40 (below 2^24 for bytes).
    using Wide = std::conditional_t<std::is_signed_v<V>, std::int32_t, std::uint32_t>;
    std::int32_t sum = 0;
    std::conditional_t<sizeof(V) == 1, std::uint32_t, std::uint64_t> square = 0;
    for (std::int64_t i = 0; i < BUCKET; ++i) {
      const V v = K::value(p[i]);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      sum += v;
      square += static_cast<std::uint32_t>(static_cast<Wide>(v) * static_cast<Wide>(v));
    }
    return {lo, hi, static_cast<typename K::Sum0>(sum), static_cast<typename K::Square0>(square),
            static_cast<int>(BUCKET)};
  } else {
    // The sum as that of the elements' bits read unsigned, less 2^32 per negative element (no
    // widening of signed lanes); the squares, below 2^64 each, as their 32-bit halves.
    std::uint64_t unsigned_sum = 0, square_lo = 0, square_hi = 0;
    std::int32_t negatives = 0;
    for (std::int64_t i = 0; i < BUCKET; ++i) {
      const V v = K::value(p[i]);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      const auto bits = static_cast<std::uint32_t>(v);
      unsigned_sum += bits;
      std::uint32_t m = bits;
      if constexpr (std::is_signed_v<V>) {
        negatives += v < 0;
        const auto sign = static_cast<std::uint32_t>(v >> 31);
        m = (bits ^ sign) - sign;
      }
      const std::uint64_t sq = static_cast<std::uint64_t>(m) * m;
      square_lo += sq & 0xffffffffu;
      square_hi += sq >> 32;
    }
    const auto sum = static_cast<std::int64_t>(unsigned_sum) - (std::int64_t{negatives} << 32);
    return {lo, hi, sum, (static_cast<UInt128>(square_hi) << 32) + square_lo,
            static_cast<int>(BUCKET)};
  }
}

template <typename K>
BucketRecord<K> wide_integer_bucket(const typename K::Sample* p) {
  using V = typename K::Value;
  V lo = p[0], hi = p[0];
  Int128 sum = 0;
  double square[4] = {0.0, 0.0, 0.0, 0.0};
  for (std::int64_t i = 0; i < BUCKET; i += 4) {
    for (int lane = 0; lane < 4; ++lane) {
      const V v = p[i + lane];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      sum += v;
      const auto d = static_cast<double>(v);
      square[lane] += d * d;
    }
  }
  return {lo, hi, sum, (square[0] + square[1]) + (square[2] + square[3]), static_cast<int>(BUCKET)};
}

// Two 64-bit reals side by side, and a mask of them (GCC and Clang vector extensions: the
// compiler would not vectorise the masked sums below on its own, since a NaN compare may trap).
typedef double Lanes __attribute__((vector_size(16)));
typedef std::int64_t LaneMask __attribute__((vector_size(16)));

// Reals: NaN skipped; sums carried with their rounding errors in four independent lanes.
template <typename K>
BucketRecord<K> real_bucket(const typename K::Sample* p) {
  using V = typename K::Value;
  constexpr bool plain_sums = std::is_same_v<typename K::Sum0, double>;
  constexpr int PAIRS = 2;
  Lanes lo[PAIRS], hi[PAIRS], sum[PAIRS], sum_error[PAIRS], square[PAIRS], square_error[PAIRS];
  LaneMask count[PAIRS];
  for (int j = 0; j < PAIRS; ++j) {
    lo[j] = Lanes{} + std::numeric_limits<double>::infinity();
    hi[j] = -lo[j];
    sum[j] = sum_error[j] = square[j] = square_error[j] = Lanes{};
    count[j] = LaneMask{};
  }
  for (std::int64_t i = 0; i < BUCKET; i += 2 * PAIRS) {
    for (int j = 0; j < PAIRS; ++j) {
      const Lanes v = {static_cast<double>(K::value(p[i + 2 * j])),
                       static_cast<double>(K::value(p[i + 2 * j + 1]))};
      lo[j] = v < lo[j] ? v : lo[j];
      hi[j] = v > hi[j] ? v : hi[j];
      const LaneMask number = v == v;
      count[j] -= number;
      const Lanes x = reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(v) & number);
      const Lanes x2 = x * x;
      if constexpr (plain_sums) {
        sum[j] += x;
        square[j] += x2;
      } else {
        // Knuth's two-sum for both sums; Dekker's product error for squares that round.
        const Lanes s = sum[j] + x;
        const Lanes b = s - sum[j];
        sum_error[j] += (sum[j] - (s - b)) + (x - b);
        sum[j] = s;
        if constexpr (!K::exact_squares) {
          const Lanes c = 134217729.0 * x;  // 2^27 + 1
          const Lanes h = c - (c - x);
          const Lanes l = x - h;
          square_error[j] += ((h * h - x2) + 2.0 * h * l) + l * l;
        }
        const Lanes q = square[j] + x2;
        const Lanes d = q - square[j];
        square_error[j] += (square[j] - (q - d)) + (x2 - d);
        square[j] = q;
      }
    }
  }
  double r_lo = lo[0][0], r_hi = hi[0][0];
  DoubleDouble s, q;
  std::int64_t counted = 0;
  for (int j = 0; j < PAIRS; ++j) {
    for (int k = 0; k < 2; ++k) {
      r_lo = lo[j][k] < r_lo ? lo[j][k] : r_lo;
      r_hi = hi[j][k] > r_hi ? hi[j][k] : r_hi;
      counted += count[j][k];
      s += DoubleDouble{sum[j][k], sum_error[j][k]};
      q += DoubleDouble{square[j][k], square_error[j][k]};
    }
  }
  // The extremes are values of V, so converting them back is exact.
  BucketRecord<K> r{static_cast<V>(r_lo), static_cast<V>(r_hi), {}, {}, static_cast<int>(counted)};
  if constexpr (plain_sums) {
    r.sum = s.hi;  // exact already
    r.square = q.value();
  } else {
    r.sum = s.normalized();
    r.square = q.normalized();
  }
  return r;
}

template <typename K>
BucketRecord<K> bucket_record(const typename K::Sample* p) {
  if constexpr (K::has_nan) {
    return real_bucket<K>(p);
  } else if constexpr (std::is_same_v<typename K::Sum0, Int128>) {
    return wide_integer_bucket<K>(p);
  } else {
    return integer_bucket<K>(p);
  }
}

// ---- Levels ---------------------------------------------------------------------------------

// The one block of memory every level of a channel lives in. Fresh memory costs a page fault
// per page on first touch, so a block is backed by huge pages where their rounding still keeps
// it within `limit` bytes, and by the heap otherwise; either way it is not cleared first.
class LevelMemory {
 public:
  LevelMemory() = default;
  LevelMemory(const LevelMemory&) = delete;
  LevelMemory& operator=(const LevelMemory&) = delete;
  ~LevelMemory() {
    if (huge_) {
      Travine::unmap_huge_pages(data_, bytes_);
    } else {
      std::free(data_);
    }
  }

  void allocate(std::size_t bytes, std::size_t limit) {
    huge_ = Travine::huge_page_rounded(bytes) <= limit;
    if (huge_) {
      bytes_ = Travine::huge_page_rounded(bytes);
      data_ = Travine::map_huge_pages(bytes);
      return;
    }
    data_ = static_cast<std::byte*>(std::malloc(bytes));
    if (data_ == nullptr) throw std::bad_alloc();
    bytes_ = bytes;
  }
  std::byte* data() const { return data_; }
  std::size_t bytes() const { return bytes_; }

 private:
  std::byte* data_ = nullptr;
  std::size_t bytes_ = 0;
  bool huge_ = false;
};

// Arrays laid out one after another in a block, each aligned for its elements: a pass without
// the block measures it, a pass with it places them.
class BlockLayout {
 public:
  explicit BlockLayout(std::byte* base = nullptr) : base_(base) {}
  template <typename T>
  T* take(std::int64_t count) {
    used_ = (used_ + alignof(T) - 1) / alignof(T) * alignof(T);
    T* at = base_ ? reinterpret_cast<T*>(base_ + used_) : nullptr;
    used_ += static_cast<std::size_t>(count) * sizeof(T);
    return at;
  }
  std::size_t used() const { return used_; }

 private:
  std::byte* base_;
  std::size_t used_ = 0;
};

template <typename Stored, typename Sum, typename Square, typename Count>
struct Level {
  std::int64_t size = 0;
  Stored* min = nullptr;
  Stored* max = nullptr;
  Sum* sum = nullptr;
  Square* square = nullptr;
  Count* count = nullptr;  // none when every sample counts
  // Offsets in the bucket of its first smallest and first largest sample (level 0, where kept).
  std::uint8_t* lo_at = nullptr;
  std::uint8_t* hi_at = nullptr;

  // The widest elements first, so that no array of the level needs padding before it.
  void place(BlockLayout& layout, bool counted, bool positions = false) {
    if constexpr (alignof(Sum) >= alignof(Square)) {
      sum = layout.take<Sum>(size);
      square = layout.take<Square>(size);
    } else {
      square = layout.take<Square>(size);
      sum = layout.take<Sum>(size);
    }
    min = layout.take<Stored>(size);
    max = layout.take<Stored>(size);
    if (counted) count = layout.take<Count>(size);
    if (positions) {
      lo_at = layout.take<std::uint8_t>(size);
      hi_at = layout.take<std::uint8_t>(size);
    }
  }
};

template <typename Wide, typename Narrow>
Wide widen(const Narrow& x) {
  if constexpr (std::is_same_v<Wide, DoubleDouble> && std::is_same_v<Narrow, double>) {
    return DoubleDouble{x, 0.0};
  } else {
    return static_cast<Wide>(x);
  }
}

// A 128-bit integer or a pair as a pair (integers up to 2^106 exactly).
DoubleDouble as_pair(const DoubleDouble& x) { return x; }
template <typename I>
DoubleDouble as_pair(I x) {
  const auto wide = static_cast<Int128>(x);  // every sum of squares here is below 2^127
  const auto hi = static_cast<double>(wide);
  return DoubleDouble{hi, static_cast<double>(wide - static_cast<Int128>(hi))}.normalized();
}

double rounded(const DoubleDouble& x) { return x.value(); }
template <typename I>
double rounded(I x) {
  return static_cast<double>(x);
}

}  // namespace

// ---- The levels of one element type ---------------------------------------------------------

class SummaryLevels::Impl {
 public:
  virtual ~Impl() = default;
  virtual bool build(LevelBuildProgress* progress) = 0;
  virtual int level_count() const = 0;
  virtual std::int64_t bucket_count(int level) const = 0;
  virtual std::size_t memory_bytes() const = 0;
  virtual RangeStats stats(std::int64_t begin, std::int64_t end) const = 0;
  virtual void start_extremes(std::int64_t begin, std::int64_t end,
                              PendingExtremes& pending) const = 0;
  virtual RangeExtremes finish_extremes(PendingExtremes& pending) const = 0;
  virtual void prefetch(std::int64_t begin, std::int64_t end) const = 0;
  virtual double value_at(std::int64_t k) const = 0;

  Travine::Array samples;
  std::int64_t n = 0;
};

namespace {

std::int64_t bucket_size_of(int level) {
  std::int64_t size = BUCKET;
  for (int l = 0; l < level; ++l) size *= FAN_OUT;
  return size;
}

template <typename K>
class TypedLevels final : public SummaryLevels::Impl {
  using Sample = typename K::Sample;
  using Value = typename K::Value;
  using Stored = typename K::Stored;
  using Sum = typename K::Sum;
  using Square = typename K::Square;
  using Level0 = Level<Stored, typename K::Sum0, typename K::Square0, std::uint16_t>;
  using UpperLevel = Level<Stored, Sum, Square, std::int64_t>;

 public:
  explicit TypedLevels(const Travine::Array& a) {
    samples = a.is_contiguous() || a.ndim() == 1 ? a : a.contiguous();
    n = samples.size();
    stride_ = samples.is_contiguous() ? 1 : samples.strides()[0];
    if (n > 0) {
      base_ =
          reinterpret_cast<const Sample*>(samples.storage()->data()) + samples.element_offset(0);
    }
  }

  bool build(LevelBuildProgress* progress) override {
    const std::int64_t buckets = n / BUCKET;
    if (buckets == 0) return true;
    allocate_levels(buckets);
    Sample gathered[BUCKET];
    for (std::int64_t b0 = 0; b0 < buckets; b0 += BUCKETS_PER_STEP) {
      if (progress && progress->cancel.load(std::memory_order_relaxed)) return false;
      const std::int64_t b1 = std::min(buckets, b0 + BUCKETS_PER_STEP);
      for (std::int64_t b = b0; b < b1; ++b) {
        const Sample* p = base_ + b * BUCKET * stride_;
        if (stride_ != 1) {
          for (std::int64_t i = 0; i < BUCKET; ++i) gathered[i] = p[i * stride_];
          p = gathered;
        }
        const BucketRecord<K> r = bucket_record<K>(p);
        store_bucket(b, r);
        if constexpr (K::keeps_positions) {
          // An all-NaN bucket's offsets are never read.
          const auto i = static_cast<std::size_t>(b);
          first_.lo_at[i] = static_cast<std::uint8_t>(find_first<K>(p, BUCKET, 1, K::real(r.lo)));
          first_.hi_at[i] = static_cast<std::uint8_t>(find_first<K>(p, BUCKET, 1, K::real(r.hi)));
        }
      }
      if (progress) progress->samples_done.store(b1 * BUCKET, std::memory_order_relaxed);
    }
    // Each level above from the one below.
    for (std::size_t l = 0; l < upper_.size(); ++l) {
      if (l == 0) {
        fold_level(first_, upper_[l]);
      } else {
        fold_level(upper_[l - 1], upper_[l]);
      }
    }
    if (progress) progress->samples_done.store(n, std::memory_order_relaxed);
    return true;
  }

  int level_count() const override {
    return first_.size == 0 ? 0 : 1 + static_cast<int>(upper_.size());
  }
  std::int64_t bucket_count(int level) const override {
    if (level < 0 || level >= level_count()) return 0;
    return with_level(level, [](const auto& l) { return l.size; });
  }
  std::size_t memory_bytes() const override { return memory_.bytes(); }

  RangeStats stats(std::int64_t begin, std::int64_t end) const override {
    Totals t;
    decompose(begin, end, level_count(), t);
    RangeStats r;
    r.count = t.count;
    if (t.count == 0) return r;
    r.min = K::real(t.lo);
    r.max = K::real(t.hi);
    r.sum = rounded(t.sum);
    r.sum_of_squares = rounded(t.square);
    // Σx² − (Σx)² / n, with both sums as pairs.
    const DoubleDouble s = as_pair(t.sum);
    DoubleDouble s2 = exact_product(s.hi, s.hi);
    s2.lo += 2.0 * s.hi * s.lo;
    const DoubleDouble deviations =
        as_pair(t.square) + -quotient(s2.normalized(), static_cast<double>(t.count));
    const double d = deviations.value();
    r.squared_deviations = d < 0.0 ? 0.0 : d;  // NaN (from infinities) stays
    return r;
  }

  void start_extremes(std::int64_t begin, std::int64_t end,
                      PendingExtremes& pending) const override {
    begin = std::max<std::int64_t>(begin, 0);
    end = std::min(end, n);
    pending = PendingExtremes{};
    Extremes e{pending, true};
    if (begin < end) extremes_within(begin, end, level_count(), e);
    // The first step down from a bucket to where its extreme lies.
    for (const Place* place : {&pending.lo, &pending.hi}) {
      if (place->level < 1) continue;
      const auto c = static_cast<std::size_t>(place->at * FAN_OUT);
      with_level(place->level - 1, [&](const auto& l) {
        __builtin_prefetch(place == &pending.lo ? &l.min[c] : &l.max[c]);
      });
      if constexpr (K::keeps_positions) {
        if (place->level == 1)
          __builtin_prefetch(place == &pending.lo ? &first_.lo_at[c] : &first_.hi_at[c]);
      }
    }
  }

  RangeExtremes finish_extremes(PendingExtremes& pending) const override {
    Extremes e{pending, false};
    for (int i = 0; i < pending.end_count; ++i)
      e.raw(*this, pending.ends[i][0], pending.ends[i][1]);
    pending.end_count = 0;
    RangeExtremes r;
    if (pending.lo.level == NOT_FOUND) return r;
    r.min = pending.lo.value;
    r.max = pending.hi.value;
    r.min_index = locate(pending.lo, true);
    r.max_index = locate(pending.hi, false);
    return r;
  }

  void prefetch(std::int64_t begin, std::int64_t end) const override {
    begin = std::max<std::int64_t>(begin, 0);
    end = std::min(end, n);
    if (begin >= end) return;
    __builtin_prefetch(&sample(begin));
    __builtin_prefetch(&sample(end - 1));
  }

  double value_at(std::int64_t k) const override { return K::real(K::value(sample(k))); }

 private:
  const Sample& sample(std::int64_t k) const { return base_[k * stride_]; }

  template <typename F>
  decltype(auto) with_level(int level, F&& f) const {
    return level == 0 ? f(first_) : f(upper_[static_cast<std::size_t>(level - 1)]);
  }

  // Level 0 of `buckets` buckets and above it a level of a sixteenth of the buckets below while
  // the one below has many, in one block.
  void allocate_levels(std::int64_t buckets) {
    first_.size = buckets;
    for (std::int64_t below = buckets; below >= 2 * FAN_OUT; below /= FAN_OUT) {
      upper_.emplace_back().size = below / FAN_OUT;
    }
    const auto place_all = [this](BlockLayout& layout) {
      first_.place(layout, K::has_nan, K::keeps_positions);
      for (UpperLevel& level : upper_) level.place(layout, K::has_nan);
    };
    BlockLayout measure;
    place_all(measure);
    const std::size_t sample_bytes = static_cast<std::size_t>(n) * samples.dtype().itemsize();
    memory_.allocate(measure.used(), sample_bytes / 20);
    BlockLayout layout(memory_.data());
    place_all(layout);
  }

  void store_bucket(std::int64_t b, const BucketRecord<K>& r) {
    const auto i = static_cast<std::size_t>(b);
    first_.min[i] = K::store(r.lo);
    first_.max[i] = K::store(r.hi);
    first_.sum[i] = r.sum;
    first_.square[i] = r.square;
    if constexpr (K::has_nan) first_.count[i] = static_cast<std::uint16_t>(r.count);
  }

  template <typename Below>
  static void fold_level(const Below& below, UpperLevel& level) {
    for (std::int64_t j = 0; j < level.size; ++j) {
      const auto c0 = static_cast<std::size_t>(j * FAN_OUT);
      Value lo = K::load(below.min[c0]), hi = K::load(below.max[c0]);
      Sum sum = widen<Sum>(below.sum[c0]);
      Square square = widen<Square>(below.square[c0]);
      std::int64_t counted = K::has_nan ? below.count[c0] : 0;
      for (std::size_t c = c0 + 1; c < c0 + FAN_OUT; ++c) {
        const Value l = K::load(below.min[c]), h = K::load(below.max[c]);
        lo = l < lo ? l : lo;
        hi = h > hi ? h : hi;
        sum += widen<Sum>(below.sum[c]);
        square += widen<Square>(below.square[c]);
        if constexpr (K::has_nan) counted += below.count[c];
      }
      const auto i = static_cast<std::size_t>(j);
      level.min[i] = K::store(lo);
      level.max[i] = K::store(hi);
      level.sum[i] = sum;
      level.square[i] = square;
      if constexpr (K::has_nan) level.count[i] = counted;
    }
  }

  // Calls visit.raw(a, b) and visit.buckets(level, first, last) for the pieces of [begin, end)
  // in sample order: the whole buckets of the coarsest level below `top` that has any inside the
  // range, and the ends either side of them from the finer levels and the samples.
  template <typename Visitor>
  void decompose(std::int64_t begin, std::int64_t end, int top, Visitor& visit) const {
    begin = std::max<std::int64_t>(begin, 0);
    end = std::min(end, n);
    if (begin >= end) return;
    for (int level = top - 1; level >= 0; --level) {
      const std::int64_t size = bucket_size_of(level);
      const std::int64_t first = (begin + size - 1) / size;
      const std::int64_t last = std::min(end / size, bucket_count(level));
      if (first >= last) continue;
      decompose(begin, first * size, level, visit);
      visit.buckets(*this, level, first, last);
      decompose(last * size, end, level, visit);
      return;
    }
    visit.raw(*this, begin, end);
  }

  // The extremes and sums of the pieces.
  struct Totals {
    Value lo = K::highest();
    Value hi = K::lowest();
    Sum sum{};
    Square square{};
    std::int64_t count = 0;

    void raw(const TypedLevels& levels, std::int64_t a, std::int64_t b) {
      for (std::int64_t k = a; k < b; ++k) {
        const Value v = K::value(levels.sample(k));
        if constexpr (K::has_nan) {
          if (v != v) continue;
        }
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
        ++count;
        K::add(v, sum, square);
      }
    }
    void buckets(const TypedLevels& levels, int level, std::int64_t first, std::int64_t last) {
      levels.with_level(level, [&](const auto& l) {
        for (auto j = static_cast<std::size_t>(first); j < static_cast<std::size_t>(last); ++j) {
          const Value bucket_lo = K::load(l.min[j]), bucket_hi = K::load(l.max[j]);
          lo = bucket_lo < lo ? bucket_lo : lo;
          hi = bucket_hi > hi ? bucket_hi : hi;
          sum += widen<Sum>(l.sum[j]);
          square += widen<Square>(l.square[j]);
          if constexpr (K::has_nan) {
            count += l.count[j];
          } else {
            count += bucket_size_of(level);
          }
        }
      });
    }
  };

  using Place = PendingExtremes::Place;
  static constexpr int NOT_FOUND = PendingExtremes::NONE;
  static constexpr int SAMPLE = PendingExtremes::SAMPLE;

  // Whether `v` met in a piece from `piece` on takes `place`: a smaller (larger) value, or the
  // same one earlier. Pieces never overlap, so their first samples order them.
  static bool taken_by(const Place& place, double v, std::int64_t piece, bool smallest) {
    return place.level == NOT_FOUND || (smallest ? v < place.value : v > place.value) ||
           (v == place.value && piece < place.from);
  }

  // The extremes of pieces of a range, offered in any order; with `defer`, the samples of
  // ragged ends are only asked for, and read by finish().
  struct Extremes {
    PendingExtremes& p;
    bool defer = false;

    // Whether samples from `piece` on, all within a bucket of extremes `l` and `h`, could move
    // either place.
    bool could_move(Value l, Value h, std::int64_t piece) const {
      if (!(l <= h)) return false;  // all NaN
      return lo_taken_by(K::real(l), piece) || hi_taken_by(K::real(h), piece);
    }
    bool lo_taken_by(double v, std::int64_t piece) const { return taken_by(p.lo, v, piece, true); }
    bool hi_taken_by(double v, std::int64_t piece) const { return taken_by(p.hi, v, piece, false); }
    void offer_lo(double v, int level, std::int64_t at, std::int64_t piece) {
      if (lo_taken_by(v, piece)) p.lo = {v, level, at, piece};
    }
    void offer_hi(double v, int level, std::int64_t at, std::int64_t piece) {
      if (hi_taken_by(v, piece)) p.hi = {v, level, at, piece};
    }
    void raw(const TypedLevels& levels, std::int64_t a, std::int64_t b) {
      if (defer && p.end_count < PendingExtremes::MAX_ENDS) {
        p.ends[p.end_count][0] = a;
        p.ends[p.end_count][1] = b;
        ++p.end_count;
        levels.prefetch_samples(a, b);
        return;
      }
      const auto [l, h] = levels.raw_extremes(a, b);
      if (!(l <= h)) return;  // all NaN
      const double lo_value = K::real(l), hi_value = K::real(h);
      if (lo_taken_by(lo_value, a))
        p.lo = {lo_value, SAMPLE, levels.first_equal(a, b, lo_value), a};
      if (hi_taken_by(hi_value, a)) {
        p.hi = {hi_value, SAMPLE, levels.first_equal(a, b, hi_value), a};
      }
    }
    void buckets(const TypedLevels& levels, int level, std::int64_t first, std::int64_t last) {
      const std::int64_t size = bucket_size_of(level);
      levels.with_level(level, [&](const auto& l) {
        for (auto j = static_cast<std::size_t>(first); j < static_cast<std::size_t>(last); ++j) {
          const Value bucket_lo = K::load(l.min[j]), bucket_hi = K::load(l.max[j]);
          if (!(bucket_lo <= bucket_hi)) continue;  // all NaN
          const auto at = static_cast<std::int64_t>(j);
          offer_lo(K::real(bucket_lo), level, at, at * size);
          offer_hi(K::real(bucket_hi), level, at, at * size);
        }
      });
    }
  };

  // Offers the extremes of samples [a, b) to `e`: the whole buckets of the coarsest level below
  // `top` inside the range first, then each ragged end, but only where the bucket holding it
  // could still move a place (whole buckets mostly settle a range, so its ends are rarely read).
  void extremes_within(std::int64_t a, std::int64_t b, int top, Extremes& e) const {
    for (int level = top - 1; level >= 0; --level) {
      const std::int64_t size = bucket_size_of(level);
      const std::int64_t first = (a + size - 1) / size;
      const std::int64_t last = std::min(b / size, bucket_count(level));
      if (first >= last) continue;
      e.buckets(*this, level, first, last);
      // The end before the buckets lies in bucket first - 1; the one after in bucket last,
      // unless that is the channel's tail after its last whole bucket.
      ragged_extremes(a, first * size, level, first - 1, e);
      ragged_extremes(last * size, b, level, last < bucket_count(level) ? last : -1, e);
      return;
    }
    e.raw(*this, a, b);
  }

  // The same for samples [a, b) inside bucket `bucket` of `level` (-1: inside none).
  void ragged_extremes(std::int64_t a, std::int64_t b, int level, std::int64_t bucket,
                       Extremes& e) const {
    if (a >= b) return;
    if (bucket < 0) {
      extremes_within(a, b, level, e);
      return;
    }
    const auto c = static_cast<std::size_t>(bucket);
    const auto [l, h] = with_level(level, [&](const auto& lv) {
      return std::pair<Value, Value>{K::load(lv.min[c]), K::load(lv.max[c])};
    });
    if (!e.could_move(l, h, a)) return;
    if constexpr (K::keeps_positions) {
      if (level == 0) {
        // Where the bucket's first extreme lies inside the piece, it is the piece's first
        // extreme too; the samples are read only for a place that needs one not known so.
        const std::int64_t lo_at = bucket * BUCKET + first_.lo_at[c];
        const std::int64_t hi_at = bucket * BUCKET + first_.hi_at[c];
        const double lo_value = K::real(l), hi_value = K::real(h);
        const bool lo_known = a <= lo_at && lo_at < b;
        const bool hi_known = a <= hi_at && hi_at < b;
        const bool lo_settled = lo_known || !e.lo_taken_by(lo_value, a);
        const bool hi_settled = hi_known || !e.hi_taken_by(hi_value, a);
        if (lo_settled && hi_settled) {
          if (lo_known) e.offer_lo(lo_value, SAMPLE, lo_at, a);
          if (hi_known) e.offer_hi(hi_value, SAMPLE, hi_at, a);
          return;
        }
      }
    }
    extremes_within(a, b, level, e);
  }

  // The sample a place stands for: a sample itself, or the first sample of its bucket holding
  // its value.
  std::int64_t locate(const Place& place, bool smallest) const {
    if (place.level == SAMPLE) return place.at;
    const std::int64_t bucket = descend(place, smallest);
    if constexpr (K::keeps_positions) {
      const auto c = static_cast<std::size_t>(bucket);
      return bucket * BUCKET + (smallest ? first_.lo_at[c] : first_.hi_at[c]);
    } else {
      return first_equal(bucket * BUCKET, (bucket + 1) * BUCKET, place.value);
    }
  }

  // The smallest and largest of samples [a, b) (highest() and lowest() when all are NaN).
  std::pair<Value, Value> raw_extremes(std::int64_t a, std::int64_t b) const {
    Value lo = K::highest(), hi = K::lowest();
    const Sample* p = &sample(a);
    const std::int64_t count = b - a;
    const auto scan = [&](std::int64_t step) {
      for (std::int64_t i = 0; i < count; ++i) {
        const Value v = K::value(p[i * step]);
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
      }
    };
    if (stride_ == 1) {
      scan(1);  // contiguous: vectorised
    } else {
      scan(stride_);
    }
    return {lo, hi};
  }

  // Asks for the cache lines of samples [a, b) ahead of reading them.
  void prefetch_samples(std::int64_t a, std::int64_t b) const {
    const std::int64_t step = std::max<std::int64_t>(
        1, 64 / static_cast<std::int64_t>(sizeof(Sample)) / std::abs(stride_));
    for (std::int64_t k = a; k < b; k += step) __builtin_prefetch(&sample(k));
    if (a < b) __builtin_prefetch(&sample(b - 1));
  }

  // The first of samples [a, b) whose real equals `value` (which one of them does).
  std::int64_t first_equal(std::int64_t a, std::int64_t b, double value) const {
    return a + find_first<K>(&sample(a), b - a, stride_, value);
  }

  // The level-0 bucket holding the first sample of a place (a bucket of some level) whose real
  // equals its value: down through the first child bucket holding it.
  std::int64_t descend(const Place& place, bool smallest) const {
    std::int64_t bucket = place.at;
    for (int level = place.level; level > 0; --level) {
      bucket = with_level(level - 1, [&](const auto& l) {
        std::int64_t child = bucket * FAN_OUT;
        const std::int64_t last = child + FAN_OUT - 1;
        for (; child < last; ++child) {
          const auto c = static_cast<std::size_t>(child);
          const Value bucket_lo = K::load(l.min[c]), bucket_hi = K::load(l.max[c]);
          if (bucket_lo <= bucket_hi && K::real(smallest ? bucket_lo : bucket_hi) == place.value) {
            break;
          }
        }
        return child;
      });
    }
    return bucket;
  }

  const Sample* base_ = nullptr;
  std::int64_t stride_ = 1;
  LevelMemory memory_;
  Level0 first_;
  std::vector<UpperLevel> upper_;
};

template <typename T>
std::unique_ptr<SummaryLevels::Impl> make_levels(const Travine::Array& samples) {
  if constexpr (std::is_same_v<T, std::int8_t>) {
    return std::make_unique<TypedLevels<IntKind<T, std::int16_t, std::uint32_t>>>(samples);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return std::make_unique<TypedLevels<IntKind<T, std::uint16_t, std::uint32_t>>>(samples);
  } else if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::uint16_t>) {
    return std::make_unique<TypedLevels<IntKind<T, std::int32_t, std::uint64_t>>>(samples);
  } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t>) {
    return std::make_unique<TypedLevels<IntKind<T, std::int64_t, UInt128>>>(samples);
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
    return std::make_unique<TypedLevels<WideIntKind<T>>>(samples);
  } else if constexpr (std::is_same_v<T, bool>) {
    return std::make_unique<TypedLevels<BoolKind>>(samples);
  } else if constexpr (std::is_same_v<T, Travine::Float16>) {
    return std::make_unique<TypedLevels<HalfKind>>(samples);
  } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    return std::make_unique<TypedLevels<RealKind<T>>>(samples);
  } else if constexpr (std::is_same_v<T, std::complex<float>> ||
                       std::is_same_v<T, std::complex<double>>) {
    return std::make_unique<TypedLevels<ComplexKind<typename T::value_type>>>(samples);
  } else {
    return nullptr;
  }
}

}  // namespace

SummaryLevels::SummaryLevels(std::unique_ptr<const Impl> impl) : impl_(std::move(impl)) {}
SummaryLevels::~SummaryLevels() = default;

std::shared_ptr<const SummaryLevels> SummaryLevels::build(const Travine::Array& samples,
                                                          LevelBuildProgress* progress) {
  std::unique_ptr<Impl> impl = Travine::visit_dtype(samples.dtype(), [&](auto tag) {
    return make_levels<typename decltype(tag)::type>(samples);
  });
  if (!impl) {
    throw Travine::TypeError("samples of " + samples.dtype().name() +
                             " cannot be summarised as numbers");
  }
  if (!impl->build(progress)) return nullptr;
  return std::shared_ptr<const SummaryLevels>(new SummaryLevels(std::move(impl)));
}

const Travine::Array& SummaryLevels::samples() const { return impl_->samples; }
std::int64_t SummaryLevels::size() const { return impl_->n; }
int SummaryLevels::level_count() const { return impl_->level_count(); }
std::int64_t SummaryLevels::bucket_size(int level) const { return bucket_size_of(level); }
std::int64_t SummaryLevels::bucket_count(int level) const { return impl_->bucket_count(level); }
std::size_t SummaryLevels::memory_bytes() const { return impl_->memory_bytes(); }

RangeStats SummaryLevels::stats(std::int64_t begin, std::int64_t end) const {
  return impl_->stats(begin, end);
}

RangeExtremes SummaryLevels::extremes(std::int64_t begin, std::int64_t end) const {
  PendingExtremes pending;
  impl_->start_extremes(begin, end, pending);
  return impl_->finish_extremes(pending);
}

void SummaryLevels::start_extremes(std::int64_t begin, std::int64_t end,
                                   PendingExtremes& pending) const {
  impl_->start_extremes(begin, end, pending);
}

RangeExtremes SummaryLevels::finish_extremes(PendingExtremes& pending) const {
  return impl_->finish_extremes(pending);
}

void SummaryLevels::prefetch(std::int64_t begin, std::int64_t end) const {
  impl_->prefetch(begin, end);
}

double SummaryLevels::value_at(std::int64_t k) const {
  if (k < 0 || k >= impl_->n) {
    throw Travine::InvalidValueError("sample " + std::to_string(k) + " is out of range for " +
                                     std::to_string(impl_->n) + " samples");
  }
  return impl_->value_at(k);
}

void SummaryLevels::values_at(std::span<const std::int64_t> indices, double* out) const {
  for (const std::int64_t k : indices) *out++ = value_at(k);
}

}  // namespace kestrion
