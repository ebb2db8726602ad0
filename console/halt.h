#pragma once

// A branch to itself. Inlined, so that the program counter tells a debugger which stop it is.
[[noreturn, gnu::always_inline]] inline void halt() {
  // C++ may assume that a loop without a side effect ends.
  for (;;) asm volatile("");
}
