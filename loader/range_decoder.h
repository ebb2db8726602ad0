// The arithmetic beneath LZMA: turns input bytes into bits, and bits into numbers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "loader/lzma.h"

namespace lzma {

// A cell holds the chance that its next bit is 0, in 2048ths.
constexpr int probability_bits = 11;
constexpr Cell certainty = 1 << probability_bits;
constexpr Cell even_odds = certainty / 2;

// The cells of a number that is decoded bit by bit: one for each choice of the bits before.
template <int bits>
using Tree = Cell[1 << bits];

class RangeDecoder {
 public:
  static constexpr size_t start_size = 5;

  // The input must hold start_size bytes. The first of them has no effect.
  RangeDecoder(const uint8_t* input, size_t size) : next_(input + start_size), end_(input + size) {
    for (size_t i = 1; i < start_size; ++i) code_ = code_ << 8 | input[i];
  }

  // Whether a bit has needed a byte that the input lacks. The bits after that are noise, so ask
  // before acting on a symbol. That is cheaper than a test after every bit.
  bool starved() const { return next_ == nullptr; }

  // The closing check: the input must also hold the byte, if any, that one more bit would take.
  bool can_close() const { return !needs_byte() || next_ != end_; }

  // Decodes a bit, and moves its cell a 32nd of the way towards it.
  bool bit(Cell& cell) {
    const int32_t probability = cell;
    take_byte_if_needed();
    uint32_t part = (range_ >> probability_bits) * probability;
    const bool one = code_ >= part;

    // Aiming 31 short of certainty rounds as the format does, so one formula serves both bits.
    int32_t excess = probability - (certainty - 31);
    if (one) {
      code_ -= part;
      part = range_ - part;
      excess = probability;
    }
    range_ = part;
    cell = probability - (excess >> 5);
    return one;
  }

  // One step down a tree: decodes the bit that is worth `weight`, and adds it to `node`, which is
  // the tree's address plus the number so far. That sum plus the weight differs at every fork of
  // the tree, so it serves as the fork's cell, and a 0 costs no arithmetic at all.
  // `variant` takes the cell from another tree of the same shape, that many cells further on.
  bool descend(Cell*& node, uint32_t weight, size_t variant = 0) {
    if (!bit(node[variant + weight - 1])) return false;
    node += weight;
    return true;
  }

  // Here and below, unrolling turns each weight into a constant.
  template <int bits>
  uint32_t high_bit_first(Tree<bits>& tree) {
    Cell* node = tree;
#pragma GCC unroll 8
    for (int i = bits - 1; i >= 0; --i) descend(node, 1 << i);
    return node - tree;
  }

  uint32_t low_bit_first(Cell* tree, int bits) {
    Cell* node = tree;
#pragma GCC unroll 4
    for (int i = 0; i < bits; ++i) descend(node, 1 << i);
    return node - tree;
  }

  // From 1 to 30 bits at even odds, without cells, high bit first.
  uint32_t direct_bits(int count) {
    // A marker bit that climbs into the sign saves a counter.
    constexpr uint32_t sign = 0x80000000;
    uint32_t value = sign >> count;
    do {
      take_byte_if_needed();
      range_ >>= 1;
      // No branch, since the processor could never predict these bits.
      const uint32_t rest = code_ - range_;
      const bool one = rest < code_;
      code_ = one ? rest : code_;
      value = 2 * value + one;
    } while (value < sign);
    return value - sign;
  }

 private:
  bool needs_byte() const { return range_ < 1 << 24; }

  void take_byte_if_needed() {
    if (!needs_byte()) [[likely]]
      return;
    range_ <<= 8;
    if (next_ != end_) [[likely]] {
      code_ = code_ << 8 | *next_++;
    } else {
      next_ = end_ = nullptr;  // a flag of its own would cost a register
    }
  }

  const uint8_t* next_;
  const uint8_t* end_;
  uint32_t range_ = 0xFFFFFFFF;
  uint32_t code_ = 0;
};

}  // namespace lzma
