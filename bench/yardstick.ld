/* The yardstick sits in the firmware's RAM, out of the way of the kernel and the stream. */
ENTRY(yardstick)

SECTIONS {
  .text 0x80010000 : { *(.text .text.* .rodata .rodata.*) }
  stack_pointer = ALIGN(8) + 4K;
  /DISCARD/ : { *(.MIPS.abiflags .reginfo) }
}
