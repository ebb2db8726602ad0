/*
 * Turns a format and its arguments into serial output without a heap. lp_Print alternates between
 * sending a run of plain text straight from the format and building one directive's field in a
 * single stack buffer, which it then sends. The format pointer is itself the cursor, and the
 * helpers move it by reference. A width or text length is checked before the field is filled, and
 * one that is too long ends in halt().
 */
#include "console/print.h"

#include <stdint.h>

#include "console/format_number.h"
#include "console/halt.h"
#include "console/messages.h"
#include "console/serial.h"

namespace {

constexpr int longest_piece = 256;  // of a field and of a run of plain text alike

struct Directive {
  bool left_adjust;
  char pad;
  int width;
  char letter;
};

void write(const char* text, int length) { console_write(nullptr, text, length); }

// The characters before the first `stop` or NUL.
int length_before(char stop, const char* text) {
  int length = 0;
  while (text[length] != '\0' && text[length] != stop) ++length;
  return length;
}

void halt_if_too_long(int length) {
  // Exactly 256 still fits. A width that wrapped to a negative number passes too, and then acts as
  // no width at all.
  if (length <= longest_piece) return;
  write(message_print_overflow, length_before('\0', message_print_overflow));
  halt();
}

bool skip(char wanted, const char*& cursor) {
  if (*cursor != wanted) return false;
  ++cursor;
  return true;
}

int read_decimal(const char*& cursor) {
  uint32_t value = 0;  // unsigned, so that too many digits wrap around
  while (*cursor >= '0' && *cursor <= '9') value = value * 10 + (*cursor++ - '0');
  return static_cast<int>(value);
}

// Moves the cursor from just behind the '%' onto the conversion letter.
Directive read_directive(const char*& cursor) {
  Directive directive;
  // The parts are tried in this fixed order. "%-08x" gives left adjustment, pad '0' and width 8,
  // but in "%0-8x" the '-' becomes the letter, so "-8x" is printed.
  skip('l', cursor);
  directive.left_adjust = skip('-', cursor);
  directive.pad = skip('0', cursor) ? '0' : ' ';
  directive.width = read_decimal(cursor);
  if (skip('.', cursor)) read_decimal(cursor);
  directive.letter = *cursor;
  return directive;
}

// 0 if the letter names no number.
uint32_t base_of(char letter) {
  if (letter == 'b') return 2;
  if (letter == 'o' || letter == 'O') return 8;
  if (letter == 'u' || letter == 'U' || letter == 'd' || letter == 'D') return 10;
  if (letter == 'x' || letter == 'X') return 16;
  return 0;
}

void print_number(char* field, const Directive& directive, uint32_t base, uint32_t word) {
  const bool is_signed = directive.letter == 'd' || directive.letter == 'D';
  const bool negative = is_signed && static_cast<int32_t>(word) < 0;
  // Checking the width is enough: without padding a number takes at most 32 binary digits and a
  // sign.
  halt_if_too_long(directive.width);
  write(field, format_number(field, negative ? -word : word, base, negative, directive.width,
                             directive.left_adjust, directive.pad, directive.letter == 'X'));
}

void print_text(char* field, const Directive& directive, const char* text, int text_length) {
  const int length = directive.width > text_length ? directive.width : text_length;
  halt_if_too_long(length);
  // "%5s" with "abc" puts the text at field + 2, behind two spaces. The directive's pad is not
  // used for text.
  char* const place = directive.left_adjust ? field : field + length - text_length;
  for (int i = 0; i < length; ++i) field[i] = ' ';
  for (int i = 0; i < text_length; ++i) place[i] = text[i];
  write(field, length);
}

}  // namespace

void lp_Print(const char* format, va_list arguments) {
  char field[longest_piece];
  for (;;) {
    const int run_length = length_before('%', format);
    halt_if_too_long(run_length);
    write(format, run_length);
    format += run_length;
    if (!skip('%', format)) break;

    const Directive directive = read_directive(format);
    // The format ended inside a directive. The cursor must stay on the NUL, where the next turn
    // finds an empty run and leaves the loop; the increment below would step past the end.
    if (directive.letter == '\0') continue;
    if (const uint32_t base = base_of(directive.letter)) {
      print_number(field, directive, base, va_arg(arguments, uint32_t));
    } else if (directive.letter == 'c') {
      const char character = static_cast<char>(va_arg(arguments, int));
      print_text(field, directive, &character, 1);
    } else if (directive.letter == 's') {
      const char* const text = va_arg(arguments, const char*);
      print_text(field, directive, text, length_before('\0', text));
    } else {
      // "%%" prints its '%' this way, and no argument is taken.
      write(format, 1);
    }
    ++format;
  }
  write(message_empty, 1);  // every format ends with a lone NUL, which console_write drops
}

void console_printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  lp_Print(format, arguments);
  va_end(arguments);
}
