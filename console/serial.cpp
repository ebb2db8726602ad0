/*
 * Polls the line status before and after each character it stores, so that one has left the
 * holding register before the next is sent or the caller goes on.
 */
#include "console/serial.h"

#include <stddef.h>
#include <stdint.h>

#include "startup/memory_map.h"

namespace {

// Whole words only: on this big-endian bus a byte access would hit bits 24-31.
struct Uart {
  uint32_t transmit_holding;
  uint32_t unused[4];
  uint32_t line_status;
};
static_assert(offsetof(Uart, line_status) == 0x14);

constexpr uint32_t transmit_holding_empty = 0x20;

// Without volatile the compiler could read the status once and then wait on that old value for
// ever.
volatile Uart& uart() { return *reinterpret_cast<volatile Uart*>(memory_map::uart_address); }

void wait_for_transmitter() {
  while (!(uart().line_status & transmit_holding_empty)) continue;
}

}  // namespace

void uart_putc(int character) {
  wait_for_transmitter();
  uart().transmit_holding = character;
  wait_for_transmitter();
}

void console_write(void*, const char* text, int length) {
  if (length == 1 && text[0] == '\0') return;
  for (int i = 0; i < length; ++i) {
    const int character = static_cast<signed char>(text[i]);
    uart_putc(character);
    if (character == '\n') uart_putc('\r');
  }
}
