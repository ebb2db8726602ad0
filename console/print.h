// Formatted printing on the serial console. A directive is
//
//     %[l][-][0][width][.digits]letter
//
// with the letters b, o, O, u, U, d, D, x, X, c and s, each taking one 32-bit word. Any other
// letter prints itself; "l" and ".digits" have no effect. A field, or a run of plain text, of more
// than 256 characters stops the processor with a message.
#pragma once

#include <stdarg.h>

extern "C" {
void console_printf(const char* format, ...);
void lp_Print(const char* format, va_list arguments);
}
