// The fixed addresses and sizes. Macros, because the assembly and the linker script read them too.
// The addresses that move with the stream's length are placed by startup/loader.ld.
#pragma once

#define LOAD_ADDRESS 0x80060000  // the firmware starts us here, and we start the kernel here
#define LINK_ADDRESS 0x81800000  // where the loader moves to
#define UART_ADDRESS 0xB8020000  // through kseg1, so uncached

#define LOAD_AREA_SIZE (LINK_ADDRESS - LOAD_ADDRESS)
#define CACHE_LINE_SIZE 32
#define STATE_SIZE 32
#define STACK_SIZE 8192
#define ARGUMENT_HOMES_SIZE 16  // what an o32 caller keeps free above the stack pointer

#ifdef __cplusplus
#include <stdint.h>

namespace memory_map {

constexpr uint32_t load_address = LOAD_ADDRESS;
constexpr uint32_t uart_address = UART_ADDRESS;

// Bounds the unpacked kernel and the raw loader image alike: both must end below the loader.
constexpr uint32_t load_area_size = LOAD_AREA_SIZE;

}  // namespace memory_map

// Placed by the linker script, so only code for the board can use them.
extern "C" const uint8_t stream_start[], stream_end[];
extern "C" uint32_t stack_top[];
#endif
