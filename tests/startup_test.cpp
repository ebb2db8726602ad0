/*
 * Runs the loader's startup code from several entry addresses and checks what it does to the
 * processor, memory and registers. The fixture places the image at the tested address and jumps
 * there. One test compares an ordered trace of privileged instructions and memory accesses; the
 * others fill registers with marked values and look at them on entry to boot_main and on entry to
 * the kernel.
 */
#include <map>

#include "tests/support.h"
#include "tests/trace.h"

namespace {

using testing::ElementsAreArray;

// Encodes "mfc0 $t0, $number", with the register number in bits 11 to 15: 12 gives 0x40086000.
constexpr uint32_t mfc0_t0(uint32_t number) { return 0x40080000 | number << 11; }

class Startup : public testing::TestWithParam<uint32_t> {
 protected:
  // As firmware that puts the image at another address would.
  void SetUp() override {
    const ByteView image = rig.loader.segment();
    // The dirt must go down first: when the tested address is load_address itself, the other order
    // would wipe out the image.
    rig.board.place(load_address, Bytes(image.size(), Board::dirt));
    rig.board.place(GetParam(), image);
    rig.board.jump(GetParam());
  }

  void expect_registers(const std::map<int, uint32_t>& expected) const {
    for (const auto& [id, value] : expected) {
      EXPECT_EQ(rig.board.reg(id), value) << "register " << id - UC_MIPS_REG_0;
    }
  }

  // Must stay declared before rig, whose initializer reads it.
  const Bytes kernel = sample_kernel(500);
  Rig rig{encode_stream(kernel)};
};

TEST_P(Startup, SetsUpTheProcessorThenMovesTheImageThenZeroesTheState) {
  const uint32_t copy_end = rig["stream_left"];
  Trace expected{"cp0 18 = 0x00000000",
                 "cp0 19 = 0x00000000",
                 "cp0 13 = 0x00000000",
                 "cp0 12 = 0x1040FF00",
                 "ehb",
                 "cp0 16 = 0x80008483",
                 "cp0 9 = 0x00000000",
                 "cp0 11 = 0x00000000",
                 "ehb"};
  // Entered at its link address, the image is already in place, so neither the copy nor the cache
  // work may appear.
  if (GetParam() != link_address) {
    for (uint32_t word = link_address; word < copy_end; word += 4) {
      expected.push_back("read " + hex(word - link_address + GetParam()));
      expected.push_back("write " + hex(word));
    }
    append_cache_lines(expected, link_address, (copy_end - link_address) / 32);
    expected.push_back("sync");
  }
  for (int i = 0; i < 8; ++i) expected.push_back("write " + hex(copy_end + 4 * i));

  Trace trace;
  trace_privileged(rig.board, trace);
  rig.board.on_access = [&](const Access& access) {
    trace.push_back((access.is_write ? "write " : "read ") + hex(access.address));
  };
  // The processor cannot run with every bit set that must go, so the reads only seem to give them.
  const std::map<uint32_t, uint32_t> reads{{mfc0_t0(12), 0x0040FF1F}, {mfc0_t0(16), 0x80008484}};
  // Wraps the hook that trace_privileged has just installed, so that call must come first. When
  // the word before the current instruction is one of the two reads, t0 is replaced before this
  // instruction runs. Status 0x0040FF1F must then be written as 0x1040FF00, and Config 0x80008484
  // as 0x80008483.
  rig.board.on_instruction = [&, record = rig.board.on_instruction](uint32_t at, uint32_t word) {
    if (const auto read = reads.find(rig.board.word(at - 4)); read != reads.end()) {
      rig.board.set_reg(UC_MIPS_REG_T0, read->second);
    }
    record(at, word);
  };
  rig.start();

  EXPECT_THAT(trace, ElementsAreArray(expected));
  EXPECT_TRUE(holds(rig.board, link_address, rig.loader.segment()));
  EXPECT_TRUE(holds(rig.board, copy_end, Bytes(32, 0)));
}

TEST_P(Startup, LeavesAloneEveryRegisterThatItMust) {
  std::map<int, uint32_t> expected;
  for (int id = UC_MIPS_REG_V0; id <= UC_MIPS_REG_RA; ++id) {
    rig.board.set_reg(id, 0xC0DE0000 + id);
    // Startup may use t0 to t3 freely; the entries for ra and sp are overwritten below.
    if (id < UC_MIPS_REG_T0 || id > UC_MIPS_REG_T3) expected[id] = 0xC0DE0000 + id;
  }
  // The return address of a call at offset 0x54, past its delay slot. It counts from the entry
  // address: 0x80A01234 gives 0x80A01290. Code added before the call changes the offset.
  expected[UC_MIPS_REG_RA] = GetParam() + 0x5C;
  expected[UC_MIPS_REG_SP] = rig["stack_top"] - 16;

  ASSERT_EQ(rig.board.run(rig["boot_main"]).ending, Ending::arrived);
  expect_registers(expected);
}

TEST_P(Startup, HandsTheKernelTheFirmwaresRegisters) {
  std::map<int, uint32_t> expected;
  for (const int id : {UC_MIPS_REG_A0, UC_MIPS_REG_A1, UC_MIPS_REG_A2, UC_MIPS_REG_A3,
                       UC_MIPS_REG_S0, UC_MIPS_REG_S1, UC_MIPS_REG_S2, UC_MIPS_REG_S3,
                       UC_MIPS_REG_S4, UC_MIPS_REG_S5, UC_MIPS_REG_S6, UC_MIPS_REG_S7,
                       UC_MIPS_REG_FP, UC_MIPS_REG_GP, UC_MIPS_REG_K0, UC_MIPS_REG_K1}) {
    rig.board.set_reg(id, expected[id] = 0xC0DE0000 + id);
  }
  expected[UC_MIPS_REG_T9] = load_address;
  // Both ra and sp must be back at the values that boot_main was entered with.
  expected[UC_MIPS_REG_RA] = GetParam() + 0x5C;
  expected[UC_MIPS_REG_SP] = rig["stack_top"] - 16;

  ASSERT_EQ(rig.board.boot().ending, Ending::arrived);
  EXPECT_TRUE(holds(rig.board, load_address, kernel));
  expect_registers(expected);
}

// The last two addresses are word-aligned but do not start a 32-byte cache line.
INSTANTIATE_TEST_SUITE_P(EnteredAt, Startup,
                         testing::Values(load_address, link_address, 0x80A01234, 0x83000004),
                         [](const auto& entry) { return hex(entry.param); });

}  // namespace
