// The smallest kernel that shows a boot has worked: it prints its arguments and stops. It borrows
// the loader's console, and runs on the stack that the loader leaves it.
#include <stdint.h>

#include "console/halt.h"
#include "console/print.h"

extern "C" [[gnu::section(".entry")]] void kernel_main(uint32_t a0, uint32_t a1, uint32_t a2,
                                                       uint32_t a3) {
  console_printf("Hello from the demo kernel: a0=%08x a1=%08x a2=%08x a3=%08x\n", a0, a1, a2, a3);
  halt();
}
