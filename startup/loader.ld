/* The loader's memory, from the link address up. The build runs this through the preprocessor. */
#include "startup/memory_map.h"

OUTPUT_FORMAT("elf32-tradbigmips")
ENTRY(startup)

SECTIONS {
  /* The raw loader image. */
  .text LINK_ADDRESS : {
    *(.startup)
    *(.text .text.*)
    *(.rodata .rodata.*)

    *(.messages)

    . = ALIGN(4);
    stream_start = .;
    *stream.lzma(.data)
    stream_end = .;
  } = 0

  /* The self-copy ends here, and its cache maintenance works on whole lines. */
  .state ALIGN(CACHE_LINE_SIZE) (NOLOAD) : {
    state_start = .;
    *(.bss.stream_left)
    *(.bss.stream_cursor)
    *(.bss.decoder_state)
    *(.bss.kernel_size)
    *(.bss.kernel_load_address)
  }

  stack_bottom = .;
  . += STACK_SIZE;
  stack_top = .;

  /* The probability workspace runs up from stack_top; the stream's header decides how far. */

  /* Nothing would set these up, so they must be empty. */
  .writable : { *(.data .data.* .sdata .sdata.* .bss .bss.* .sbss .sbss.* .scommon COMMON) }
  .constructors : { *(.init_array .init_array.* .ctors .ctors.*) }
  .position_independent : { *(.got .rel.dyn) }

  /DISCARD/ : { *(.MIPS.abiflags .reginfo .pdr .mdebug.* .gnu.attributes .comment .note.*) }
}

ASSERT(startup == ADDR(.text), "startup must be the image's first byte")
ASSERT(stream_start - startup <= 16K, "code and messages may take at most 16 KiB")
ASSERT(stream_start == messages_end, "the stream must directly follow the messages")
ASSERT(stream_start == _binary_stream_lzma_start, "no padding may come before the stream")
ASSERT(SIZEOF(.text) <= LOAD_AREA_SIZE, "the raw loader image must fit below the link address")
ASSERT(stack_bottom - state_start == STATE_SIZE, "the state words must fill exactly 32 bytes")
ASSERT(SIZEOF(.writable) == 0, "only the eight state words may be writable")
ASSERT(SIZEOF(.constructors) == 0, "static constructors are never run")
ASSERT(SIZEOF(.position_independent) == 0, "the code must use absolute addresses")
