/*
 * Pins down where the linked loader puts its messages, stream, state words and stack, and which
 * inputs the linker script turns away. Some tests read the linked bytes or symbols, others boot
 * the result, and one runs the assembler and linker directly to see the script's own complaints.
 */
#include "image/files.h"
#include "image/link.h"
#include "image/process.h"
#include "tests/support.h"

namespace {

TEST(Layout, TheMessagesAreOneAlignedTableDirectlyBeforeTheStream) {
  std::string tail;
  for (const std::string message :
       {"", "fatal error in lp_Print!", "\n\nKelvane kernel loader for AR7XXX/AR9XXX\n",
        "Written by the Kelvane maintainers\n", "Incorrect LZMA stream properties!\n",
        "\nSystem halted!\n", "Decompressing kernel... ", "done!\n", "failed, ", "data error!\n",
        "Starting kernel at %08x...\n\n"}) {
    // Each message ends in one to four zeros, up to a multiple of 4: "done!\n" has 6 bytes and
    // gets 2, while the empty message gets 4.
    tail += message + std::string(4 - message.size() % 4, '\0');
  }
  tail += "stream";

  const Executable loader = link_loader(bytes_of("stream"));
  const std::string image(loader.segment().begin(), loader.segment().end());
  EXPECT_EQ(image.substr(image.size() - tail.size()), tail);
  EXPECT_EQ((image.size() - tail.size()) % 4, 0);
}

TEST(Layout, TheStateWordsAndTheStackFollowTheStreamInStepsOf32) {
  const uint32_t start = link_loader({}).symbol("stream_start");
  // Lies at least 69 bytes past the start, which leaves room for the short stream. The three ends
  // show the rounding: one byte before the boundary and the boundary itself give the boundary, one
  // byte after gives the next.
  const uint32_t boundary = (start + 100) & ~31;
  for (const auto& [end, state] :
       {std::pair{boundary - 1, boundary}, {boundary, boundary}, {boundary + 1, boundary + 32}}) {
    SCOPED_TRACE(hex(end));
    Bytes stream = encode_stream(bytes_of("kernel"));
    // Only lengthens the stream with zeros; the kernel in it still has to boot.
    stream.resize(end - start);
    Rig rig(stream);
    EXPECT_EQ(rig["stream_end"], end);
    EXPECT_EQ(rig["stream_left"], state);
    EXPECT_EQ(rig.board.boot().ending, Ending::arrived);
    EXPECT_EQ(rig.board.reg(UC_MIPS_REG_SP), state + 32 + 8192 - 16);
    // The sixth state word holds the stack's top, 16 above the final stack pointer.
    EXPECT_EQ(rig.board.word(state + 20), state + 32 + 8192);
  }
}

TEST(Layout, TheLinkRefusesABrokenRuleInWords) {
  const std::pair<std::string, std::string> cases[] = {
      {".data; .word 1", "only the eight state words may be writable"},
      {".lcomm counter, 4", "only the eight state words may be writable"},
      {".section .bss.kernel_size; .space 4", "the state words must fill exactly 32 bytes"},
      {".section .init_array; .word 0", "static constructors are never run"},
      {".section .startup, \"ax\"; nop", "startup must be the image's first byte"},
      {".text; .space 8192", "at most 16 KiB"},
  };
  for (const auto& [source, complaint] : cases) {
    const TemporaryFolder folder;
    write_file(folder.path() / "extra.s", bytes_of(source + "\n"));
    write_file(folder.path() / "stream.lzma", Bytes(20));
    run_process({"mips-linux-gnu-as", "-msoft-float", "extra.s", "-o", "extra.o"}, folder.path());
    // extra.o comes first, so its .startup section lands ahead of the loader's own. The binary
    // format applies to the files named after it, here just the stream.
    const ProcessResult link =
        run_process({"mips-linux-gnu-ld", "-T", build_folder / "loader.ld", "extra.o",
                     build_folder / "loader.o", "--format=binary", "stream.lzma"},
                    folder.path());
    EXPECT_NE(link.status, 0);
    EXPECT_THAT(link.errors, testing::HasSubstr(complaint));
  }
}

TEST(Layout, TheLargestRawImageBootsAndALargerOneIsNotLinked) {
  const size_t loader_size = link_loader({}).segment().size();
  Bytes stream = encode_stream(bytes_of("kernel"));
  // The loader's size is measured with an empty stream, so loader and stream together come to
  // exactly largest_kernel bytes.
  stream.resize(largest_kernel - loader_size);
  EXPECT_EQ(Rig(stream).board.boot().ending, Ending::arrived);

  stream.push_back(0);
  EXPECT_THAT([&] { link_loader(stream); }, testing::ThrowsMessage<std::runtime_error>(
                                                testing::HasSubstr("fit below the link address")));
}

}  // namespace
