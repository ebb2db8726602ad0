// kelvane-bench: counts the instructions of a whole boot, and those that the LZMA SDK's decoder
// needs for the same stream alone.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "board/board.h"
#include "image/files.h"
#include "image/pack.h"
#include "image/text.h"

namespace {

// Called before a count is returned, so no count comes from a run that failed or left wrong bytes.
void verify(const std::string& who, bool finished, Board& board, const Bytes& kernel) {
  if (!finished) throw std::runtime_error(who + " did not finish the stream");
  if (!std::ranges::equal(board.memory(Board::kernel_entry, kernel.size()), kernel)) {
    throw std::runtime_error(who + " gave other bytes than the kernel's");
  }
}

uint64_t count_boot(const Bytes& image_file, const Bytes& kernel) {
  Board board;
  board.load(Executable(image_file));
  // The board stops at the jump to the kernel's entry, before it counts that block, so the figure
  // holds none of the kernel's own instructions.
  verify("the loader", board.boot().ending == Ending::arrived, board, kernel);
  return board.instructions();
}

uint64_t count_yardstick(const std::string& level, const Bytes& stream, const Bytes& kernel) {
  const Executable program(read_file(YARDSTICK_FOLDER "/yardstick" + level + ".elf"));
  const uint32_t stream_address = Board::kernel_entry + kernel.size();
  // The stream follows the room for the output, and the workspace follows the stream, rounded up
  // to a word since the board faults an unaligned access: an end at 0x80100001 gives 0x80100004.
  const uint32_t workspace = (stream_address + stream.size() + 3) & ~3;

  Board board;
  board.load(program);
  board.place(stream_address, stream);
  // load() sets no stack pointer, and call() stores the fifth argument 16 bytes above it, so it
  // must be set first.
  board.set_reg(UC_MIPS_REG_SP, program.symbol("stack_pointer"));
  const uint32_t arguments[] = {stream_address, uint32_t(stream.size()), Board::kernel_entry,
                                uint32_t(kernel.size()), workspace};
  // Arrival shows only that the routine returned; its SRes is in v0, where 0 is SZ_OK.
  const bool returned = board.call(program.entry(), arguments).ending == Ending::arrived;
  verify("the SDK's decoder", returned && board.reg(UC_MIPS_REG_V0) == 0, board, kernel);
  return board.instructions();
}

void print_row(const std::string& name, const std::string& value) {
  std::printf("%-34s %14s\n", name.c_str(), value.c_str());
}

void compare(const std::string& path) {
  const PackedKernel packed = pack_kernel(path, {});
  const uint64_t ours = count_boot(packed.image_file, packed.kernel);

  // Pairs compare by count first, so the fewest instructions win, and the first count replaces
  // UINT64_MAX.
  std::pair<uint64_t, std::string> best{UINT64_MAX, ""};
  for (const char* level : {"-Os", "-O2", "-O3"}) {
    best = std::min(best, {count_yardstick(level, packed.stream, packed.kernel), level});
  }

  std::printf("%s bytes from a stream of %s; both outputs equal the input\n",
              with_commas(packed.kernel.size()).c_str(), with_commas(packed.stream.size()).c_str());
  print_row("", "instructions");
  print_row("Kelvane, the whole boot", with_commas(ours));
  print_row("LZMA SDK, decoding alone (" + best.second + ")", with_commas(best.first));
  // Above 1 the whole boot costs more than the fastest yardstick: 3 million against 2 million
  // prints 1.500.
  std::printf("%-34s %14.3f\n", "ratio", double(ours) / best.first);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc > 2) throw std::runtime_error("give one kernel, or none for the default payload");
    compare(argc == 2 ? argv[1] : DEFAULT_PAYLOAD);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "kelvane-bench: " << error.what() << '\n';
    return 1;
  }
}
