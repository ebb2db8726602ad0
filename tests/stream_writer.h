#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image/bytes.h"

// Writes a stream with lc, lp and pb all 0, symbol by symbol, to order: also such symbols as no
// encoder would choose. It shares nothing with the decoder.
class StreamWriter {
 public:
  StreamWriter& literals(std::string_view text);
  StreamWriter& match(uint32_t length, uint64_t distance);
  StreamWriter& repeat(uint32_t length, int recent);  // recent is 0 for the latest distance, to 3
  StreamWriter& repeat_byte();
  StreamWriter& end_marker() { return match(2, 1ull << 32); }

  // With a header for `size` bytes.
  Bytes stream(uint32_t size) const;

  // Where a decoder stands after a symbol.
  struct Mark {
    size_t taken;    // stream bytes, the header's included
    bool is_hungry;  // its range is below 2^24
    size_t written;
  };
  const std::vector<Mark>& marks() const { return marks_; }
  const Bytes& output() const { return output_; }

 private:
  void normalize();
  void add(uint32_t amount);
  void bit(const std::string& cell, bool value);
  void number(std::string tree, uint32_t value, int bits, bool low_bit_first = false);
  void kind(const std::string& bits);
  void length(const std::string& model, uint32_t length);
  StreamWriter& copy(uint32_t length, int next_state, int next_state_after_copy);
  void mark();

  Bytes low_ = Bytes(5);  // the low end of the range, as one long number
  uint32_t range_ = 0xFFFFFFFF;
  std::map<std::string, uint32_t> cells_;
  int state_ = 0;
  std::vector<uint64_t> distances_{1, 1, 1, 1};
  Bytes output_;
  std::vector<Mark> marks_;
};
