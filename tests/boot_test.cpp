/*
 * Boots whole loader images around good and damaged streams, and judges each boot by its serial
 * transcript, its ending, its memory accesses or the words it leaves behind. `guarded_boot` works
 * out from the stream's header which memory the loader may use, runs to boot_main, hooks the
 * board's accesses and then boots on. Its caller compares the transcript with the three that a
 * boot may produce. Hooks that must not see the startup code are set, or their trace cleared, once
 * boot_main is reached.
 */
#include <set>

#include "tests/support.h"
#include "tests/trace.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

const std::string banner =
    "\n\r\n\rKelvane kernel loader for AR7XXX/AR9XXX\n\rWritten by the Kelvane maintainers\n\r";
const std::string success =
    banner + "Decompressing kernel... done!\n\rStarting kernel at 80060000...\n\r\n\r";
const std::string properties_halt =
    banner + "Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r";
const std::string decompression_halt =
    banner + "Decompressing kernel... failed, data error!\n\r\n\rSystem halted!\n\r";

// `stream` is made from it and must stay below it, as these are initialised in order. The damage
// tests boot once for each byte of the stream, so a larger kernel slows them twice over.
const Bytes kernel = sample_kernel(600);
const Bytes stream = encode_stream(kernel);

Bytes with_byte(Bytes bytes, size_t offset, uint8_t value) {
  bytes.at(offset) = value;
  return bytes;
}

// The count must not exceed the size, as the iterators are not checked.
Bytes first(size_t count, const Bytes& bytes) { return {bytes.begin(), bytes.begin() + count}; }

// Reads the eight words as one array from `stream_left` on, so it relies on the linker script's
// order: bytes left, cursor, lc, lp, pb, workspace, size, load address.
std::vector<uint32_t> state_words(Rig& rig) {
  std::vector<uint32_t> words;
  for (int i = 0; i < 8; ++i) words.push_back(rig.board.word(rig["stream_left"] + 4 * i));
  return words;
}

// Boots, and from boot_main on fails the test at any access that the stream's header does not
// entitle the loader to. Gives the transcript.
std::string guarded_boot(Rig& rig) {
  const ByteView carried = rig.loader.segment().subspan(rig["stream_start"] - link_address);
  uint64_t size = 0, cells = 0;
  // With a short header or a properties byte of 225 or more, both sizes stay 0, so that touching
  // the kernel's area or the workspace counts as a stray access.
  if (carried.size() >= 13 && carried[0] < 225) {
    // Just the low half of the 64-bit size is read, since the loader ignores the high half.
    for (int i = 0; i < 4; ++i) size |= uint64_t(carried[5 + i]) << 8 * i;
    if (size > largest_kernel) size = 0;
    // Properties byte 224 means lc 8 and lp 4, so 1846 + 768 * 4096 = 3147574 cells of four bytes
    // each.
    cells = 1846 + (768 << (carried[0] % 9 + carried[0] / 9 % 5));
  }
  const uint32_t state = rig["stream_left"], top = rig["stack_top"], end = rig["stream_end"];

  EXPECT_EQ(rig.board.run(rig["boot_main"]).ending, Ending::arrived);
  std::set<std::string> strays;
  rig.board.on_access = [&](const Access& access) {
    const auto within = [&](uint64_t from, uint64_t to) {
      return access.address >= from && access.address + access.size <= to;
    };
    // In order: the unpacked kernel, the loader with its stream (read only), the state words, 1024
    // bytes of stack below the 16 for argument homes, the workspace from the stack's top upwards,
    // and the UART.
    const bool allowed = within(load_address, load_address + size) ||
                         (within(link_address, end) && !access.is_write) ||
                         within(state, state + 32) || within(top - 16 - 1024, top - 16) ||
                         within(top, top + 4 * cells) || within(0xB8020000, 0xB8020018);
    if (!allowed) strays.insert(hex(access.address));
  };
  const Outcome outcome = rig.board.boot();
  // The hook refers to locals of this function, and the rig outlives them.
  rig.board.on_access = nullptr;

  EXPECT_THAT(strays, testing::IsEmpty());
  // Ties the ending to the text: the kernel is entered if and only if the success transcript is
  // complete.
  EXPECT_EQ(outcome.ending, rig.board.serial() == success ? Ending::arrived : Ending::halted)
      << outcome;
  return rig.board.serial();
}

TEST(Boot, EndsWithTheTranscriptThatTheStreamDeserves) {
  const struct {
    const char* name;
    Bytes stream;
    std::string transcript;
  } cases[] = {
      {"sound", stream, success},
      {"properties 224", encode_stream(kernel, {.properties = {8, 4, 4}}), success},
      {"a high half in the size", with_size(stream, 0x1234567800000000 + kernel.size()), success},
      {"properties 225", with_byte(stream, 0, 225), properties_halt},
      {"properties 255", with_byte(stream, 0, 255), properties_halt},
      {"12 header bytes", first(12, stream), properties_halt},
      {"only the header", first(13, stream), decompression_halt},
      {"cut short", first(stream.size() / 2, stream), decompression_halt},
      {"size 0", with_size(stream, 0), decompression_halt},
      {"a byte too large", with_size(stream, largest_kernel + 1), decompression_halt},
      {"undeclared size", with_size(stream, UINT64_MAX), decompression_halt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Rig rig(test.stream);
    EXPECT_EQ(guarded_boot(rig), test.transcript);
    if (test.transcript == success) {
      EXPECT_TRUE(holds(rig.board, load_address, kernel));
    }
  }
}

// The address alone then tells which check failed. The second stream keeps seven bytes behind its
// header, enough to start decoding but not to finish.
TEST(Boot, EachHaltHasALoopOfItsOwn) {
  EXPECT_NE(Rig(with_byte(stream, 0, 225)).board.boot().address,
            Rig(first(20, stream)).board.boot().address);
}

TEST(Boot, LeavesItsProgressInTheStateWords) {
  const uint32_t left = stream.size() - 13;

  // Decoding takes nothing off `stream_left`, which still counts all that follows the header.
  Rig booted(encode_stream(kernel, {.properties = {.lc = 3, .lp = 1, .pb = 4}}));
  booted.board.boot();
  const uint32_t cursor = booted["stream_start"] + 13;
  EXPECT_THAT(state_words(booted), ElementsAre(booted["stream_end"] - cursor, cursor, 3, 1, 4,
                                               booted["stack_top"], 600, load_address));

  // The header is read to its end even if the properties are refused: the size is stored as it
  // stands, while the decoder's four words stay 0. Reusing `cursor` works because `stream_start`
  // does not depend on the stream's length.
  Rig refused(with_size(with_byte(stream, 0, 225), 0xF1F2F3F4));
  refused.board.boot();
  EXPECT_THAT(state_words(refused),
              ElementsAre(left, cursor, 0, 0, 0, 0, 0xF1F2F3F4, load_address));
}

TEST(Boot, MakesEveryLineOfTheHeadersSizeCoherentBeforeTheStartMessage) {
  const Bytes one_byte_and_marker = encode_stream(bytes_of("k"), {.end_marker = true});
  // The stream unpacks to one byte and then ends by its marker, so the line counts can come only
  // from the declared size, rounded up to lines of 32 bytes: 33 needs 2 lines and 1000 needs 32.
  for (const auto& [size, lines] : {std::pair{1, 1}, {32, 1}, {33, 2}, {1000, 32}}) {
    SCOPED_TRACE(size);
    Rig rig(with_size(one_byte_and_marker, size));
    Trace trace;
    trace_privileged(rig.board, trace);
    rig.board.run(rig["boot_main"]);
    trace.clear();
    rig.board.on_serial = [&](char character) { trace.emplace_back(1, character); };
    ASSERT_EQ(rig.board.boot().ending, Ending::arrived);

    Trace expected;
    for (size_t i = 0; i < success.size(); ++i) {
      if (i == success.find("Starting")) append_cache_lines(expected, load_address, lines);
      expected.emplace_back(1, success[i]);
    }
    EXPECT_THAT(trace, ElementsAreArray(expected));
  }
}

TEST(Boot, WaitsForASlowUartBeforeAndAfterEachCharacter) {
  Rig rig(stream);
  rig.board.set_uart_delay(5);
  size_t polls = 0;
  rig.board.on_access = [&](const Access& access) { polls += access.address == 0xB8020014; };
  EXPECT_EQ(rig.board.boot().ending, Ending::arrived);
  EXPECT_EQ(rig.board.serial(), success);
  // Each character finds it ready once before and once after; it is busy at first and after each.
  EXPECT_EQ(polls, 5 + success.size() * (2 + 5));
}

TEST(Boot, StaysInTheBannerIfTheUartIsNeverReady) {
  Rig rig(stream);
  rig.board.set_uart_delay(UINT32_MAX);
  EXPECT_EQ(rig.board.run(load_address, 100'000).ending, Ending::out_of_budget);
  // The header is read after the banner, so nothing has been stored yet.
  EXPECT_THAT(state_words(rig), testing::Each(0));
}

// Losing just the last byte must already be noticed.
TEST(DamagedStream, CutAtAnyLengthHalts) {
  for (size_t length = 0; length < stream.size(); ++length) {
    SCOPED_TRACE(length);
    Rig rig(first(length, stream));
    EXPECT_EQ(guarded_boot(rig), length < 13 ? properties_halt : decompression_halt);
  }
}

class DamagedByte : public testing::TestWithParam<int> {};

// Success is allowed, as there is no checksum and some bytes have no effect, such as the high half
// of the size. What must hold is that no access strays and that the ending fits the text.
TEST_P(DamagedByte, AnywhereEndsInAHaltOrAHandOver) {
  for (size_t offset = 0; offset < stream.size(); ++offset) {
    SCOPED_TRACE(offset);
    Rig rig(with_byte(stream, offset, stream[offset] ^ GetParam()));
    EXPECT_THAT(guarded_boot(rig), testing::AnyOf(success, properties_halt, decompression_halt));
  }
}

INSTANTIATE_TEST_SUITE_P(FlippedBits, DamagedByte, testing::Values(0x01, 0xFF));

}  // namespace
