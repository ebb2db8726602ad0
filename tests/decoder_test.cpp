// The decoder's rules, tried on the cross-compiled code of a real image.
#include <lzma.h>

#include "tests/stream_writer.h"
#include "tests/support.h"

namespace {

// `Result::success` is 0 as a number, so `decode` below turns it into a bool that is true for
// success.
constexpr bool success = true, data_error = false;

// Replaces the image's own stream by setting the state words, then calls the two routines of the
// boot that read them. One rig serves many streams, as cursor and length are set anew for each.
class Decoder : public testing::Test {
 protected:
  void SetUp() override { rig.start(); }

  // Points the state words at a stream that ends where RAM does, so that a read past it is a fault.
  // Gives the result and every byte that was written.
  std::pair<bool, Bytes> decode(const Bytes& stream) {
    const uint32_t start = Board::ram_address + Board::ram_size - stream.size();
    rig.board.place(start, stream);
    rig.board.set_word(rig["stream_cursor"], start);
    rig.board.set_word(rig["stream_left"], stream.size());

    Bytes written;
    bool is_in_order = true;
    uint32_t read_end = start;
    rig.board.on_access = [&](const Access& access) {
      if (access.address >= start) read_end = std::max(read_end, access.address + access.size);
      // Output goes below the link address; writes above it are to the loader's state, stack and
      // workspace.
      if (!access.is_write || access.address >= link_address) return;
      // The count so far gives the one address allowed next: the third byte must go to the load
      // address plus 2. So a gap, a wide write or a second write to the same place shows.
      is_in_order &= access.size == 1 && access.address == load_address + written.size();
      written.push_back(access.value);
    };
    // Must come first: it stores the properties, the workspace and the size for the decoder, and
    // moves the cursor past the header.
    EXPECT_EQ(rig.call("read_stream_header"), Ending::arrived);
    EXPECT_EQ(rig.call("decode_kernel_stream"), Ending::arrived);
    rig.board.on_access = nullptr;
    EXPECT_TRUE(is_in_order) << "the output must be written bytewise, ascending";
    bytes_read = read_end - start;
    return {rig.result() == uint32_t(lzma::Result::success), written};
  }

  Rig rig;
  // Counted from the header's first byte, so it includes those 13.
  size_t bytes_read = 0;  // of the last stream
};

TEST_F(Decoder, EndsAndFailsByTheRules) {
  const auto abc = [] { return StreamWriter().literals("abc"); };
  // The size cuts a copy short without an error, and what follows the end or the marker is not
  // looked at. A bad distance fails before its copy writes a byte. All four recent distances start
  // at 1, so repeat(2, 3) after "abc" gives "cc". A distance is coded less one, so 0xFFFFFFFF is
  // coded as 0xFFFFFFFE, just below the marker.
  const struct {
    const char* name;
    StreamWriter symbols;
    uint32_t size;
    bool result;
    std::string output;
  } cases[] = {
      {"a copy reads its own bytes", abc().match(7, 2), 10, success, "abcbcbcbcb"},
      {"a copy from the first byte", abc().match(3, 3), 6, success, "abcabc"},
      {"the size ends a copy", abc().match(273, 3), 8, success, "abcabcab"},
      {"the size ends a copy a byte early", abc().match(4, 3), 6, success, "abcabc"},
      {"the size ends the literals", abc(), 2, success, "ab"},
      {"size 0", abc(), 0, success, ""},
      {"an early end marker", abc().end_marker().match(2, 1), 9, success, "abc"},
      {"an end marker first", StreamWriter().end_marker(), 9, success, ""},
      {"distances start at 1", abc().repeat(2, 3).repeat_byte(), 6, success, "abcccc"},
      {"a match from before the start", abc().match(2, 4), 9, data_error, "abc"},
      {"one short of the end marker", abc().match(2, 0xFFFFFFFF), 9, data_error, "abc"},
      {"a match first", StreamWriter().match(2, 1), 9, data_error, ""},
      {"a repeat first", StreamWriter().repeat(2, 1), 9, data_error, ""},
      {"a one-byte repeat first", StreamWriter().repeat_byte(), 9, data_error, ""},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(decode(test.symbols.stream(test.size)), std::pair(test.result, bytes_of(test.output)))
        << test.name;
  }
}

TEST_F(Decoder, IgnoresTheFirstByteTheFinalCodeAndWhatIsLeftOver) {
  // Size 9 is more than the three literals give, so the decoder has to go on to the marker.
  Bytes stream = StreamWriter().literals("abc").end_marker().stream(9);
  // Index 13 is the first byte behind the header.
  stream[13] = 0xC3;
  stream.back() += 1;
  stream.insert(stream.end(), 50, 0xFF);
  EXPECT_EQ(decode(stream), std::pair(success, bytes_of("abc")));
}

// The writer makes 13 header bytes and the five that the range decoder starts with. Size 0
// succeeds here, so the halt that the boot tests expect for it is decided by the caller.
TEST_F(Decoder, NeedsFiveBytesEvenForSizeZero) {
  Bytes stream = StreamWriter().stream(0);
  EXPECT_EQ(decode(stream), std::pair(success, Bytes()));
  stream.pop_back();
  EXPECT_EQ(decode(stream), std::pair(data_error, Bytes()));
}

// Some of every kind of symbol, and then an end marker.
StreamWriter mixed_symbols(uint32_t seed, int count) {
  std::mt19937 random(seed);
  StreamWriter writer;
  // Gives the first copy something to reach. Match distances then run from 1 to the bytes written
  // so far, and a repeat can rely on the initial distances of 1.
  writer.literals("k");
  for (int i = 0; i < count; ++i) {
    const uint32_t kind = random() % 4, length = 2 + random() % 30, choice = random();
    if (kind == 0) writer.literals(std::string(1, choice));
    if (kind == 1) writer.match(length, 1 + choice % writer.output().size());
    if (kind == 2) writer.repeat(length, choice % 4);
    if (kind == 3) writer.repeat_byte();
  }
  return writer.end_marker();
}

// Tries an end after each symbol in turn, with a stream that has bytes to spare, one cut to the
// bytes taken, and one a byte shorter. The closing check wants one more byte if the next bit would
// need it, so the exact cut fails there even though the output is complete.
TEST_F(Decoder, TakesExactlyTheBytesItNeedsAndWantsOneMoreIfTheRangeIsLow) {
  int low_at_size = 0, low_at_marker = 0;
  for (uint32_t seed = 0; seed < 20; ++seed) {
    const StreamWriter writer = mixed_symbols(seed, 60);
    for (const StreamWriter::Mark& mark : writer.marks()) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << mark.written << " bytes");
      // Compares addresses, so `marks()` has to give the same container each time, not a copy.
      const bool is_marker = &mark == &writer.marks().back();
      const Bytes output(writer.output().begin(), writer.output().begin() + mark.written);
      // For the marker, the size is one more than the output, or the decoder would stop before
      // reading it.
      Bytes stream = writer.stream(mark.written + is_marker);
      (is_marker ? low_at_marker : low_at_size) += mark.is_hungry;

      ASSERT_EQ(decode(stream), std::pair(success, output));
      ASSERT_EQ(bytes_read, mark.taken);

      stream.resize(mark.taken);
      ASSERT_EQ(decode(stream), std::pair(!mark.is_hungry, output));

      // Without its last byte, only the symbols that took fewer are written.
      size_t complete = 0;
      for (const auto& earlier : writer.marks()) {
        // A mark that took as many bytes as this one needed the byte now missing. The last mark
        // with fewer tells how much output remains.
        if (earlier.taken < mark.taken) complete = earlier.written;
      }
      stream.pop_back();
      ASSERT_EQ(decode(stream), std::pair(data_error, Bytes(&output[0], &output[0] + complete)));
    }
  }
  // Without a low range at both kinds of end, the check for one more byte would go untried.
  EXPECT_GT(low_at_size, 0);
  EXPECT_GT(low_at_marker, 0);
}

// liblzma takes lc + lp up to 4 only.
Bytes encode_with_liblzma(const Bytes& kernel, lzma::Properties properties, bool end_marker) {
  lzma_options_lzma options;
  // Fills in all the options, so it must come before the fields that are set below.
  lzma_lzma_preset(&options, 1 | LZMA_PRESET_EXTREME);
  options.lc = properties.lc;
  options.lp = properties.lp;
  options.pb = properties.pb;
  // With LZMA1EXT the marker is written only if this flag is set.
  options.ext_flags = end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

  Bytes stream = stream_header({properties}, kernel.size());
  // Goes in as the position to write at, just behind the header, and comes out as the end of the
  // stream.
  size_t size = stream.size();
  stream.resize(2 * kernel.size());
  EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, kernel.data(), kernel.size(), stream.data(),
                                   &size, stream.size()),
            LZMA_OK);
  stream.resize(size);
  return stream;
}

// `Decoder` is already a test fixture, so the parameter comes through the interface class, not
// through `TestWithParam`.
class DecoderWithPb : public Decoder, public testing::WithParamInterface<int> {};

TEST_P(DecoderWithPb, UnpacksWhatTwoEncodersMakeForEachLcAndLp) {
  const Bytes kernel = sample_kernel(20'000);
  for (int lc_and_lp = 0; lc_and_lp < 45; ++lc_and_lp) {
    // Numbers 0 to 44 cover the nine values of lc for each of the five of lp: 31 gives lc 4 and lp
    // 3.
    const lzma::Properties properties{lc_and_lp % 9, lc_and_lp / 9, GetParam()};
    for (const bool end_marker : {false, true}) {
      SCOPED_TRACE(testing::Message() << "lc " << properties.lc << ", lp " << properties.lp
                                      << ", end marker " << end_marker);
      std::vector<Bytes> streams{
          encode_stream(kernel, {.properties = properties, .end_marker = end_marker})};
      if (properties.lc + properties.lp <= 4) {
        streams.push_back(encode_with_liblzma(kernel, properties, end_marker));
      }
      for (const Bytes& stream : streams) {
        // A plain comparison, so that a failure does not print two kernels of 20,000 bytes.
        ASSERT_TRUE(decode(stream) == std::pair(success, kernel));
        // A larger size makes it go on to the marker.
        if (!end_marker) continue;
        ASSERT_TRUE(decode(with_size(stream, kernel.size() + 1)) == std::pair(success, kernel));
      }
    }
  }
}

// The range leaves out its end, so pb runs from 0 to 4.
INSTANTIATE_TEST_SUITE_P(Each, DecoderWithPb, testing::Range(0, 5));

}  // namespace
