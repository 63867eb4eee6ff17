/*
 * Carries one input through the library, from raw bytes to a printed summary. Most formats share
 * read_signal, which puts the bytes in a file, reads them by the given format and prints the
 * record; the classic MAT path does the same with its own reader, and the Thrift path decodes in
 * memory. Where options are needed, the first byte selects them and the rest is the content. The
 * memory cap is set during static initialisation, ahead of the first input.
 */
#include "fuzz_readers.h"

#include <sstream>
#include <string>

#include "fuzz_input_file.h"
#include "travine/core/memory.h"
#include "travine/hdf5/h5_handle.h"
#include "travine/mat/mat_file.h"
#include "travine/parquet/codec/parquet_metadata.h"
#include "travine/signal_file/signal_reader.h"

namespace kestrion_fuzz {
namespace {

// libFuzzer reports any allocation past its 2 GiB limit; the readers' own memory checks refuse
// requests past this cap first, as they would on a machine with that much memory.
[[maybe_unused]] const bool memory_limited =
    (Travine::limit_memory_to(std::size_t{256} << 20), true);

// The bytes as a file of `extension` read by `format`'s reader, its summary printed to memory.
void read_signal(const char* name, const char* extension, Travine::SignalFormat format, Bytes bytes,
                 Travine::SignalReadOptions options = {}) {
  // A function-local static, so HDF5 is silenced once, on the first read, and later reads skip it.
  static const bool silenced = (Travine::h5::silence_for_process(), true);
  (void)silenced;
  // The file lives as long as this call: its destructor removes it on return and when the reader
  // throws.
  FuzzInputFile file(name, extension);
  options.register_vectors = false;
  const auto record =
      Travine::read_signal_record(file.write(bytes.data(), bytes.size()), format, options);
  std::ostringstream summary;
  Travine::print_signal_record_summary(record, summary);
}

}  // namespace

void read_raw_input(Bytes data) {
  if (data.empty()) return;
  static constexpr const char* sample_types[] = {"int16", "float32", "i16", " Float "};
  static constexpr double rates[] = {1000.0, 1.0, 0.5, 48000.0};
  Travine::SignalReadOptions options;
  // Masking with 3 keeps the index inside the four entries. For example 0x0E picks "i16" from bits
  // 0-1 (2) and 48000 from bits 2-3 (3).
  options.dtype = sample_types[data[0] & 3u];
  options.fs = rates[(data[0] >> 2) & 3u];
  read_signal("raw", "sig", Travine::SignalFormat::sig, data.subspan(1), options);
}

void read_csv_input(Bytes data) {
  if (data.empty()) return;
  static constexpr const char* encodings[] = {"utf-8", "utf-8-sig", "latin-1", "ascii"};
  static constexpr const char* delimiters[] = {"auto", ",", ";", "\t"};
  const std::uint8_t selector = data[0];
  Travine::SignalReadOptions options;
  options.encoding = encodings[selector & 3u];
  options.delimiter = delimiters[(selector >> 2) & 3u];
  options.decimal = (selector & 0x10u) != 0 ? "," : ".";
  // Bit 5 decides whether the header choice is made at all; when clear, has_header keeps its
  // default. For example 0x66 gives latin-1, a comma delimiter, a "." decimal mark and has_header
  // true.
  if ((selector & 0x20u) != 0) options.has_header = (selector & 0x40u) != 0;
  read_signal("csv", "csv", Travine::SignalFormat::csv, data.subspan(1), options);
}

void read_parquet_input(Bytes data) {
  read_signal("parquet", "parquet", Travine::SignalFormat::parquet, data);
}

void read_thrift_input(Bytes data) {
  if (data.empty()) return;
  const Bytes bytes = data.subspan(1);
  try {
    if ((data[0] & 1u) == 0) {
      (void)Travine::parquet::encode_file_metadata(Travine::parquet::decode_file_metadata(bytes));
    } else {
      std::size_t consumed = 0;
      const Travine::parquet::PageHeader header =
          Travine::parquet::decode_page_header(bytes, consumed);
      if (consumed > bytes.size()) __builtin_trap();  // the decoder claims bytes it was not given
      (void)Travine::parquet::encode_page_header(header);
    }
  } catch (const Travine::CorruptDataError&) {
  }
}

void read_mat_input(Bytes data) {
  FuzzInputFile file("mat", "mat");
  // Calls the classic loader directly, so the format choice that read_mat_v73_input goes through
  // is bypassed.
  const Travine::MatFile mat = Travine::_load_classic_mat(file.write(data.data(), data.size()));
  std::ostringstream summary;
  Travine::print_mat_summary(Travine::MatSource(mat), true, 8, summary);
}

void read_mat_v73_input(Bytes data) {
  read_signal("mat_v73", "mat", Travine::SignalFormat::mat, data);
}

void read_hdf5_input(Bytes data) { read_signal("hdf5", "h5", Travine::SignalFormat::hdf5, data); }

}  // namespace kestrion_fuzz
