#pragma once

#include <cstdint>

#include "image/bytes.h"
#include "loader/lzma.h"

struct EncoderSettings {
  static constexpr uint32_t smallest_dictionary = 1 << 12;
  static constexpr uint32_t largest_dictionary = 1 << 30;

  // lp 2 suits code whose instructions are all four bytes long.
  lzma::Properties properties{.lc = 1, .lp = 2, .pb = 2};
  uint32_t dictionary_size = 8 << 20;
  bool end_marker = false;  // the loader needs none, since the header has the size
};

Bytes stream_header(const EncoderSettings& settings, uint64_t unpacked_size);

// The whole stream: the header with the exact size, then the range-coded data.
Bytes encode_stream(ByteView kernel, const EncoderSettings& settings = {});
