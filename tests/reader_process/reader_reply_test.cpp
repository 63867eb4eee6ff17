/*
 * Writes a reply into a file descriptor and reads it back as a variant holding either a loaded
 * signal or a reader's failure. The success case follows one small record through the file and
 * checks that its arrays still share storage and are isolated from other reads. The damage cases
 * write a good reply, or none, then alter the file and expect RecordMessageError, so a caller can
 * tell a broken reply from an error the reader reported.
 */
#include "app/reader_process/reader_reply.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "travine/core/value.h"

namespace kestrion {
namespace {

using Travine::Array;

// The "signal" vector is the record's own Array, which lets the test check that this sharing
// survives the transfer.
TransferredSignal raw_signal() {
  Travine::RawSignalFile raw;
  raw.path = "/data/a.sig";
  raw.signal = Array::from_vector(std::vector<float>{0.5f, -1.0f, 2.0f});
  raw.fs = 8.0;
  raw.dtype_name = "float32";
  std::string summary = summarize_loaded(raw);
  Travine::VectorMap vectors;
  vectors.insert_or_assign("signal", raw.signal);
  vectors.insert_or_assign("fs", Array::scalar(8.0));
  return TransferredSignal{LoadedSignal{raw.path, "sig", raw, summary}, vectors};
}

TEST(ReaderReply, ARecordComesBackAsViewsOfTheMappedFile) {
  const UniqueFd file = create_reply_file();
  write_signal_reply(file.get(), raw_signal());
  ReaderReply reply = read_reply(file.get());
  ASSERT_TRUE(std::holds_alternative<TransferredSignal>(reply));
  auto& got = std::get<TransferredSignal>(reply);
  const auto& raw = std::get<Travine::RawSignalFile>(got.signal.data);
  EXPECT_EQ(got.signal.summary, raw_signal().signal.summary);
  ASSERT_EQ(raw.signal.size(), 3);
  EXPECT_EQ(raw.signal.at<float>(2), 2.0f);
  EXPECT_TRUE(raw.signal.shares_storage_with(got.vectors->at("signal")));
  EXPECT_EQ(got.vectors->at("fs").real_at(0), 8.0);
  // The mapping is private: writing to an array changes neither the file nor other readers.
  Array writable = raw.signal;
  writable.mutable_data<float>()[0] = 7.0f;
  const auto again = std::get<TransferredSignal>(read_reply(file.get()));
  EXPECT_EQ(std::get<Travine::RawSignalFile>(again.signal.data).signal.at<float>(0), 0.5f);
}

TEST(ReaderReply, AReaderErrorComesBackWithItsKindAndMessage) {
  const UniqueFd file = create_reply_file();
  write_failure_reply(file.get(), ReaderFailure{"ValueError", "File size (3 bytes) is odd"});
  const ReaderReply reply = read_reply(file.get());
  ASSERT_TRUE(std::holds_alternative<ReaderFailure>(reply));
  EXPECT_EQ(std::get<ReaderFailure>(reply).kind, "ValueError");
  EXPECT_EQ(std::get<ReaderFailure>(reply).message, "File size (3 bytes) is odd");
}

TEST(ReaderReply, IncompleteRepliesAreTypedErrors) {
  // Each case receives a fresh reply file and leaves it in the state its name describes.
  struct Case {
    const char* what;
    std::function<void(int)> damage;
  };
  const std::vector<Case> cases = {
      {"nothing written", [](int) {}},
      {"a reader that died before the header",
       [](int fd) {
         write_signal_reply(fd, raw_signal());
         const char zeros[8] = {};
         // Only the first eight bytes are cleared and the body stays intact, so the header alone
         // must mark the reply as unfinished.
         ASSERT_EQ(pwrite(fd, zeros, sizeof zeros, 0), 8);
       }},
      {"a message cut short",
       [](int fd) {
         write_signal_reply(fd, raw_signal());
         struct stat st {};
         fstat(fd, &st);
         // The header stays valid here; the loss shows only when the content is measured against
         // the file's size.
         ASSERT_EQ(ftruncate(fd, st.st_size - 5), 0);
       }},
      {"an unknown status",
       [](int fd) {
         write_failure_reply(fd, ReaderFailure{"ValueError", "x"});
         const char status = 9;
         // The status byte follows the eight header bytes, at offset 8. The rest of the reply is
         // well formed, so the status is the sole reason to refuse it.
         ASSERT_EQ(pwrite(fd, &status, 1, 8), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UniqueFd file = create_reply_file();
    c.damage(file.get());
    EXPECT_THROW(read_reply(file.get()), RecordMessageError);
  }
}

}  // namespace
}  // namespace kestrion
