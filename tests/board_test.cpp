// Every other test relies on the board's strictness and on its count.
#include <sstream>

#include "image/files.h"
#include "image/image_file.h"
#include "image/link.h"
#include "image/process.h"
#include "tests/support.h"

namespace {

using testing::HasSubstr;

// Instructions on t0, which holds an address, and t1.
constexpr uint32_t lui(uint16_t high) { return 0x3C080000 | high; }
// Completes the address that `lui` began: lui(0x8006) and then ori(0x11) leave 0x80060011 in t0.
constexpr uint32_t ori(uint16_t low) { return 0x35080000 | low; }
constexpr uint32_t lw(uint16_t offset) { return 0x8D090000 | offset; }
constexpr uint32_t sw(uint16_t offset) { return 0xAD090000 | offset; }
constexpr uint32_t lb(uint16_t offset) { return 0x81090000 | offset; }
// The offset counts words from the instruction behind the branch, so branch(-1), 0x1000FFFF, jumps
// to itself and branch(-2) to the word before. Without the cast, the sign bits of a negative
// offset would overwrite the opcode.
constexpr uint32_t branch(int16_t words) { return 0x10000000 | uint16_t(words); }
constexpr uint32_t nop = 0, jr = 0x01000008, add_float = 0x46000000, mips16_loop = 0x17FF6500;

// Writes the program word by word to the load address and runs it from there with no address to
// stop at, for at most 1000 instructions. Gives the outcome as the board prints it.
std::string run(Board& board, const std::vector<uint32_t>& program) {
  for (size_t i = 0; i < program.size(); ++i) board.set_word(load_address + 4 * i, program[i]);
  board.jump(load_address);
  return (std::ostringstream() << board.run(std::nullopt, 1000)).str();
}

TEST(Board, EndsEveryRunAndSaysHow) {
  // A halt, a spent budget and a failed fetch report the instruction's address, a bad access that
  // of the data. The odd address 0x80060011 makes `jr` switch to MIPS16 code at 0x80060010.
  // 0x98020014 is the cached view of the UART's 0xB8020014, and the board takes it for an address
  // outside RAM.
  const std::pair<std::vector<uint32_t>, std::string> cases[] = {
      {{nop, branch(-1), nop}, "halted at 0x80060004"},
      {{nop, branch(-2), nop}, "out of instruction budget at 0x80060000"},
      {{nop, nop}, "fault: unknown instruction at 0x80060008"},
      {{nop, add_float, nop}, "fault: unknown instruction at 0x80060004"},
      {{lui(0x8400), lw(0)}, "fault: read outside RAM at 0x84000000"},
      {{lui(0), sw(8)}, "fault: write outside RAM at 0x00000008"},
      {{lui(0x8400), jr, nop}, "fault: no instruction to fetch at 0x84000000"},
      {{lui(0xC000), jr, nop}, "fault: no instruction to fetch at 0xC0000000"},
      {{lui(0xB802), jr, nop}, "fault: no instruction to fetch at 0xB8020000"},
      {{lui(0x8006), ori(0x11), jr, nop, mips16_loop}, "out of instruction budget at 0x80060010"},
      {{lui(0x8000), lw(2)}, "fault: unaligned access at 0x80000002"},
      {{lui(0x9802), lw(0x14)}, "fault: read outside RAM at 0x98020014"},
      {{lui(0xB802), lb(0x14)}, "fault: UART access of the wrong width at 0xB8020014"},
      {{lui(0xB802), lw(0)}, "fault: access to the wrong UART register at 0xB8020000"},
      {{lui(0xB802), sw(0x14)}, "fault: access to the wrong UART register at 0xB8020014"},
      {{lui(0xB802), lw(0x14), sw(0)}, "fault: write to the busy UART at 0xB8020000"},
      {{lui(0xB802), lw(0x14), lw(0x14), sw(0), sw(0)},
       "fault: write to the busy UART at 0xB8020000"},
  };
  for (const auto& [program, ending] : cases) {
    // A new board for each case, so that no program and no UART state carries over.
    Board board;
    EXPECT_EQ(run(board, program), ending);
  }
}

// The branches lead past `add_float`, which would end the run with a fault. The five are the words
// at index 0, 1, 2, 4 and 5: delay slots count, but the branch to itself at 6, where the run
// halts, does not.
TEST(Board, CountsEachInstructionOnceWithItsDelaySlot) {
  Board board;
  run(board, {nop, branch(2), nop, add_float, branch(1), nop, branch(-1), nop});
  EXPECT_EQ(board.instructions(), 5);
}

TEST(BoardProgram, SucceedsOnlyIfTheKernelWasEntered) {
  const auto image = [](ByteView stream) { return wrap_image_file(link_loader(stream).segment()); };
  const Bytes demo = image(encode_stream(read_file(build_folder / "demo/kernel.bin")));
  // The status is 0 if the kernel was entered, and 1 both for a halted boot and for a file that is
  // refused. Twenty bytes of 0xFF make a valid image whose loader halts, since 255 is above the
  // largest properties byte, 224. The test's own executable serves as an ELF file for another
  // machine.
  const struct {
    Bytes file;
    int status;
    std::string text;
  } cases[] = {
      {demo, 0,
       "a0=11111111 a1=22222222 a2=33333333 a3=44444444\n\r\nkelvane-board: kernel entered after"},
      {image(Bytes(20, 0xFF)), 1, "System halted!\n\r\nkelvane-board: kernel not entered after"},
      {bytes_of("text"), 1, "file is no image file: not an ELF file"},
      {read_file("/proc/self/exe"), 1, "file is no image file: not a 32-bit big-endian MIPS"},
      {Bytes(demo.begin(), demo.begin() + 5000), 1, "file is no image file: the ELF file is cut"},
  };
  for (const auto& test : cases) {
    const TemporaryFolder folder;
    write_file(folder.path() / "file", test.file);
    const auto result = run_process({build_folder / "bin/kelvane-board", "file"}, folder.path());
    EXPECT_EQ(result.status, test.status);
    EXPECT_THAT(result.output + result.errors, HasSubstr(test.text));
  }
}

}  // namespace
