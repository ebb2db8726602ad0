// The texts stand in console/messages.S.
#pragma once

extern "C" {
// lp_Print passes one character of this to console_write after each format.
extern const char message_empty[];
// Goes straight to console_write, so a '%' in it would print as itself.
extern const char message_print_overflow[];
extern const char message_banner[];
extern const char message_authors[];
extern const char message_bad_properties[];
extern const char message_halted[];
extern const char message_decompressing[];
extern const char message_done[];
extern const char message_failed[];
extern const char message_data_error[];
extern const char message_starting[];  // takes the kernel's address
}
