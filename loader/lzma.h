// The LZMA "alone" format and its decoder. Portable: the tests and the fuzzer run it on the host.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace lzma {

// The properties byte, a 32-bit dictionary size and a 64-bit unpacked size, little-endian.
constexpr size_t header_size = 13;

struct Properties {
  int lc;  // how many high bits of the previous byte choose a literal's probabilities
  int lp;  // how many low bits of the position do
  int pb;  // how many low bits of the position choose those of a symbol's kind and length
};

constexpr Properties largest_properties{.lc = 8, .lp = 4, .pb = 4};

constexpr uint8_t to_byte(Properties properties) {
  return (properties.pb * 5 + properties.lp) * 9 + properties.lc;
}

constexpr Properties from_byte(uint8_t byte) {
  return {.lc = byte % 9, .lp = byte / 9 % 5, .pb = byte / 45};
}

// One adaptive probability.
using Cell = uint32_t;

constexpr size_t fixed_cells = 1846;
constexpr size_t cells_per_literal_context = 768;

constexpr size_t workspace_cells(Properties properties) {
  return fixed_cells + (cells_per_literal_context << (properties.lc + properties.lp));
}

enum class Result { success, data_error };

// Decodes range-coded data, which is all that follows the header, until the output is full or an
// end marker comes. The output is written in ascending order, a byte at a time, and is also the
// dictionary. Whatever the input holds, nothing outside the three buffers is touched.
//
// Data errors are input that ends too soon and a copy from before the output's start; the symbols
// before the error stay written. The first input byte, the final code value and input that is left
// over are not tested.
[[nodiscard]] Result decode(Properties properties, Cell* workspace, const uint8_t* input,
                            size_t input_size, uint8_t* output, size_t output_size);

}  // namespace lzma
