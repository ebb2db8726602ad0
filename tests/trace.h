// The instructions whose effects the emulator does not model, as lines of text to compare.
#pragma once

#include <string>
#include <vector>

#include "board/board.h"
#include "image/text.h"

using Trace = std::vector<std::string>;

// Records coprocessor-0 writes, cache operations and barriers, in their order.
inline void trace_privileged(Board& board, Trace& trace) {
  board.on_instruction = [&](uint32_t, uint32_t instruction) {
    const uint32_t rs = instruction >> 21 & 31, rt = instruction >> 16 & 31;
    const auto reg = [&](uint32_t number) { return board.reg(UC_MIPS_REG_0 + number); };
    if (instruction == 0x000000C0) {
      trace.push_back("ehb");
    } else if (instruction == 0x0000000F) {
      trace.push_back("sync");
    } else if ((instruction & 0xFFE007FF) == 0x40800000) {
      trace.push_back("cp0 " + std::to_string(instruction >> 11 & 31) + " = " + hex(reg(rt)));
    } else if (instruction >> 26 == 0x2F) {
      trace.push_back("cache " + hex(rt) + " " + hex(reg(rs) + int16_t(instruction)));
    }
  };
}

// Each line is written back from the data cache, and then dropped from the instruction cache.
inline void append_cache_lines(Trace& trace, uint32_t first, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    trace.push_back("cache " + hex(0x15) + " " + hex(first + 32 * i));
    trace.push_back("cache " + hex(0x10) + " " + hex(first + 32 * i));
  }
}
