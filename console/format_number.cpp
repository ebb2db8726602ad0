#include "console/format_number.h"

namespace {

void reverse(char* first, char* last) {
  for (; first < last; ++first, --last) {
    const char kept = *first;
    *first = *last;
    *last = kept;
  }
}

}  // namespace

int format_number(char* buffer, uint32_t value, uint32_t base, int negative, int width,
                  int left_adjust, char pad, int upper_case) {
  if (base < 2) return 0;

  // Division yields the last digit first, so the field is built backwards and then turned round.
  int length = 0;
  do {
    const uint32_t digit = value % base;
    value /= base;
    buffer[length++] = digit < 10 ? '0' + digit : (upper_case ? 'A' : 'a') + digit - 10;
  } while (value != 0);

  // Zeros go between the sign and the digits; any other padding goes outside the sign.
  if (negative) {
    if (!left_adjust && pad == '0') {
      while (length + 1 < width) buffer[length++] = '0';
    }
    buffer[length++] = '-';
  }
  if (!left_adjust) {
    while (length < width) buffer[length++] = pad;
  }
  reverse(buffer, buffer + length - 1);

  while (length < width) buffer[length++] = ' ';
  return length;
}
