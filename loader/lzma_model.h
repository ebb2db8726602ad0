// The probability model: what each cell of the workspace stands for.
//
// A stream is a row of symbols. A symbol is a literal byte, or a copy of earlier output: a match,
// which brings a new distance, or a repeat, which uses one of the four most recent ones.
#pragma once

#include <stdint.h>

#include "loader/lzma.h"
#include "loader/range_decoder.h"

namespace lzma {

// The kinds of the last few symbols, the latest named last. A "byte" is a one-byte repeat.
enum State : uint8_t {
  literals,
  match_literal_literal,
  repeat_literal_literal,
  byte_literal_literal,
  match_literal,
  repeat_literal,
  byte_literal,
  literal_match,
  literal_repeat,
  literal_byte,
  copy_match,
  copy_repeat,  // or a copy and a byte
  state_count
};

constexpr bool follows_literal(uint32_t state) { return state < literal_match; }

constexpr State after_literal[state_count] = {
    literals,                // from literals
    literals,                // from match_literal_literal
    literals,                // from repeat_literal_literal
    literals,                // from byte_literal_literal
    match_literal_literal,   // from match_literal
    repeat_literal_literal,  // from repeat_literal
    byte_literal_literal,    // from byte_literal
    match_literal,           // from literal_match
    repeat_literal,          // from literal_repeat
    byte_literal,            // from literal_byte
    match_literal,           // from copy_match
    repeat_literal,          // from copy_repeat
};

// A phase is the low pb bits of the output position.
constexpr int phase_count = 1 << largest_properties.pb;

// A length is coded less the shortest one: 0 to 7 is short, 8 to 15 medium, 16 to 271 long.
constexpr uint32_t shortest_length = 2;

struct LengthModel {
  Cell is_not_short;
  Cell is_long;
  Tree<3> short_length[phase_count];
  Tree<3> medium_length[phase_count];
  Tree<8> long_length;
};

// A distance is coded less one, as a slot that gives its size and its two leading bits, and then
// the remaining bits. Near distances have cells for all of these, far ones only for the lowest.
constexpr uint32_t slot_tree_count = 4;  // one each for the shortest lengths, one for the rest
constexpr uint32_t first_near_slot = 4;  // a lower slot is the distance itself
constexpr uint32_t first_far_slot = 14;
constexpr int far_low_bits = 4;
constexpr uint32_t end_marker = 0xFFFFFFFF;

struct Model {
  Cell is_copy[state_count][phase_count];
  Cell is_repeat[state_count];
  Cell is_not_latest[state_count];  // which recent distance a repeat uses
  Cell is_not_second[state_count];
  Cell is_not_third[state_count];
  Cell has_length[state_count][phase_count];  // whether a repeat of the latest is more than a byte
  LengthModel match_length;
  LengthModel repeat_length;
  Tree<6> slot[slot_tree_count];
  Cell near_bits[114];  // the near slots' trees, end to end
  Tree<far_low_bits> far_bits;
};
static_assert(sizeof(Model) == fixed_cells * sizeof(Cell));

// Behind the Model, each literal context has three trees: the plain one, and one each for when a
// copy has just ended and the byte that it would have brought next predicts a 0 or a 1.
constexpr size_t predicted_zero = 256;
constexpr size_t predicted_one = 512;

}  // namespace lzma
