/*
 * Links a loader around a stream, boots it on an emulated board and calls its routines one at a
 * time; start comes before call, which works from the stack pointer start leaves.
 */
#include "tests/support.h"

#include <algorithm>

#include "image/image_file.h"
#include "image/link.h"

// The size fills bytes 5 to 12, lowest first: 0x0102 puts 02 in byte 5 and 01 in byte 6. A stream
// shorter than 13 bytes throws.
Bytes with_size(Bytes stream, uint64_t size) {
  for (int i = 0; i < 8; ++i) stream.at(5 + i) = size >> 8 * i;
  return stream;
}

// Reports only the first byte that differs; empty `expected` succeeds.
testing::AssertionResult holds(Board& board, uint32_t address, ByteView expected) {
  const auto [wanted, found] =
      std::ranges::mismatch(expected, board.memory(address, expected.size()));
  if (wanted == expected.end()) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "byte " << wanted - expected.begin() << " is " << +*found << ", not " << +*wanted;
}

Rig::Rig(ByteView stream) : loader(link_loader(stream)) {
  board.load(Executable(wrap_image_file(loader.segment())));
}

void Rig::start() {
  ASSERT_EQ(board.run(loader.symbol("boot_main")).ending, Ending::arrived);
  board.set_reg(UC_MIPS_REG_SP, board.reg(UC_MIPS_REG_SP) - 64);  // room for arguments
}

Ending Rig::call(std::string_view routine, const std::vector<uint32_t>& arguments) {
  const uint32_t sp = board.reg(UC_MIPS_REG_SP);
  const Ending ending = board.call(loader.symbol(routine), arguments).ending;
  board.set_reg(UC_MIPS_REG_SP, sp);  // a routine that halts keeps its frame
  return ending;
}
