/*
 * Writes LZMA streams symbol by symbol, so that a test can choose each literal, match and repeat.
 * Every symbol goes through kind() and the range coder in bit(), then updates the state, the
 * recent distances and the expected output, which later symbols depend on. Each one ends with a
 * mark of the stream and output positions reached.
 */
#include "tests/stream_writer.h"

#include <algorithm>
#include <bit>

#include "image/encoder.h"

void StreamWriter::normalize() {
  // One step is enough: probabilities stay within 31 to 2017, so a bit leaves at least 31 * 8192
  // of the range, and 256 times that is above 1 << 24.
  if (range_ >= 1 << 24) return;
  range_ <<= 8;
  low_.push_back(0);
}

void StreamWriter::add(uint32_t amount) {
  uint64_t carry = amount;
  // Adds from the last byte backwards: 01 FF plus 1 becomes 02 00.
  for (auto byte = low_.rbegin(); carry != 0; ++byte, carry >>= 8) *byte = carry += *byte;
}

void StreamWriter::bit(const std::string& cell, bool value) {
  normalize();
  uint32_t& probability = cells_.try_emplace(cell, 1024).first->second;
  // The probability is that of a zero, which takes the lower part of the range. From 1024 it moves
  // to 1056 after a zero and to 992 after a one.
  const uint32_t bound = range_ / 2048 * probability;
  if (value) add(bound);
  range_ = value ? range_ - bound : bound;
  probability = value ? probability - probability / 32 : probability + (2048 - probability) / 32;
}

// A cell's name is its tree's, followed by the bits that lead to it.
void StreamWriter::number(std::string tree, uint32_t value, int bits, bool low_bit_first) {
  for (int i = 0; i < bits; ++i) {
    const bool one = value >> (low_bit_first ? i : bits - 1 - i) & 1;
    bit(tree, one);
    tree += '0' + one;
  }
}

// With pb 0, the bits that tell a symbol's kind are one tree for each state.
void StreamWriter::kind(const std::string& bits) {
  // The colon keeps state 1 followed by a 0 apart from state 10.
  number("kind " + std::to_string(state_) + ":", std::stoi(bits, nullptr, 2), bits.size());
}

void StreamWriter::length(const std::string& model, uint32_t length) {
  // Takes lengths from 2 to 273. Length 12 is coded as 10 010: the prefix, then 12 - 10 in three
  // bits.
  if (length < 10) return number(model, length - 2, 1 + 3);
  if (length < 18) return number(model, 0b10 << 3 | (length - 10), 2 + 3);
  number(model, 0b11 << 8 | (length - 18), 2 + 8);
}

StreamWriter& StreamWriter::literals(std::string_view text) {
  for (const uint8_t byte : text) {
    kind("0");
    bool predicting = state_ >= 7;
    const uint8_t prediction = predicting ? output_.at(output_.size() - distances_[0]) : 0;
    for (int i = 7; i >= 0; --i) {
      const bool one = byte >> i & 1, predicted = prediction >> i & 1;
      const std::string tree = !predicting ? "plain " : predicted ? "predicted 1 " : "predicted 0 ";
      bit(tree + std::to_string((0x100 | byte) >> (i + 1)), one);
      // After the first bit that differs from the prediction, the rest use the plain cells.
      predicting &= one == predicted;
    }
    state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
    output_.push_back(byte);
    mark();
  }
  return *this;
}

StreamWriter& StreamWriter::match(uint32_t count, uint64_t distance) {
  kind("10");
  length("match ", count);

  // Distance 101 gives coded 100, 5 extra bits and slot 2 * 5 + 3 = 13. Distance 2^32 gives
  // 0xFFFFFFFF, the end marker.
  const uint32_t coded = distance - 1;
  const int bits = coded < 4 ? 0 : std::bit_width(coded) - 2;
  const uint32_t slot = 2 * bits + (coded >> bits);
  number("slot " + std::to_string(std::min(count, 5u)) + ":", slot, 6);
  if (slot < 14) {
    number("near " + std::to_string(slot) + ":", coded, bits, true);
  } else {
    for (int i = bits - 1; i >= 4; --i) {
      normalize();
      range_ /= 2;
      if (coded >> i & 1) add(range_);
    }
    number("far ", coded, 4, true);
  }
  distances_.insert(distances_.begin(), distance);
  return copy(count, 7, 10);
}

StreamWriter& StreamWriter::repeat(uint32_t count, int recent) {
  kind(std::vector{"1101", "1110", "11110", "11111"}.at(recent));
  length("repeat ", count);
  // Moves the chosen distance to the front and keeps the others in order.
  std::rotate(distances_.begin(), distances_.begin() + recent, distances_.begin() + recent + 1);
  return copy(count, 8, 11);
}

StreamWriter& StreamWriter::repeat_byte() {
  kind("1100");
  return copy(1, 9, 11);
}

StreamWriter& StreamWriter::copy(uint32_t count, int next_state, int next_state_after_copy) {
  state_ = state_ < 7 ? next_state : next_state_after_copy;
  // A distance beyond the output copies nothing, so invalid matches can be written too. Copying
  // bytewise lets a match overlap itself.
  while (distances_[0] <= output_.size() && count-- > 0) {
    output_.push_back(output_[output_.size() - distances_[0]]);
  }
  mark();
  return *this;
}

void StreamWriter::mark() {
  marks_.push_back({lzma::header_size + low_.size(), range_ < 1 << 24, output_.size()});
}

Bytes StreamWriter::stream(uint32_t size) const {
  Bytes stream = stream_header({.properties = {}, .dictionary_size = 0}, size);
  stream.insert(stream.end(), low_.begin(), low_.end());
  // Adds the byte that the next normalize() would append, without changing the writer.
  if (range_ < 1 << 24) stream.push_back(0);
  return stream;
}
