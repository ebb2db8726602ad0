#pragma once

#include <stdint.h>

// Writes a number as a field of at least `width` characters, without a NUL, and returns the
// field's length. `value` is the magnitude, and a flag is set when it is not zero. The buffer needs
// room for the width, and for 33 characters. A base below 2 writes nothing and gives 0.
extern "C" int format_number(char* buffer, uint32_t value, uint32_t base, int negative, int width,
                             int left_adjust, char pad, int upper_case);
