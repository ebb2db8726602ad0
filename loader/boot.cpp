#include <stdint.h>

#include "console/halt.h"
#include "console/messages.h"
#include "console/print.h"
#include "loader/kernel_stream.h"
#include "startup/memory_map.h"
#include "startup/mips.h"
#include "startup/state.h"

namespace {

constexpr uint32_t line_of(uint32_t address) { return address & -CACHE_LINE_SIZE; }

template <int operation>
void cache(uint32_t line) {
  asm volatile("cache %0, 0(%1)" : : "i"(operation), "r"(line) : "memory");
}

// The kernel was written through the data cache, and the instruction cache may still hold the
// loader's code from the same addresses.
void make_caches_coherent(uint32_t address, uint32_t size) {
  const uint32_t last = line_of(address + size - 1);
  for (uint32_t line = line_of(address); line <= last; line += CACHE_LINE_SIZE) {
    cache<HIT_WRITEBACK_INVALIDATE_D>(line);
    cache<HIT_INVALIDATE_I>(line);
  }
}

}  // namespace

// The boot, from the banner to the last message. Gives boot_main the address to jump to, or halts.
extern "C" uint32_t prepare_kernel() {
  console_printf(message_banner);
  console_printf(message_authors);

  kernel_load_address = memory_map::load_address;
  stream_cursor = stream_start;
  stream_left = reinterpret_cast<uintptr_t>(stream_end) - reinterpret_cast<uintptr_t>(stream_start);

  if (read_stream_header() == HeaderResult::invalid) {
    console_printf(message_bad_properties);
    console_printf(message_halted);
    halt();
  }

  console_printf(message_decompressing);
  const lzma::Result result = decode_kernel_stream();
  const uint32_t size = kernel_size;
  // An empty kernel would leave our own old copy at the entry, and the boot would go round for
  // ever.
  if (result == lzma::Result::data_error || size == 0) {
    console_printf(message_failed);
    console_printf(message_data_error);
    console_printf(message_halted);
    halt();
  }
  console_printf(message_done);

  const uint32_t entry = kernel_load_address;
  make_caches_coherent(entry, size);
  console_printf(message_starting, entry);
  return entry;
}
