/* A kernel is entered at its first byte, at the load address. */
#include "startup/memory_map.h"

ENTRY(kernel_main)

SECTIONS {
  .text LOAD_ADDRESS : { *(.entry) *(.text .text.* .rodata .rodata.* .messages) }
  /DISCARD/ : { *(.MIPS.abiflags .reginfo) }
}
