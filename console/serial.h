// Polled output on the UART, which the boot firmware has set up.
#pragma once

extern "C" {

// Returns once the character has left the transmit holding register. There is no time-out.
void uart_putc(int character);

// The output callback. Sends a carriage return after each line feed, and nothing for a lone NUL.
void console_write(void* opaque, const char* text, int length);
}
