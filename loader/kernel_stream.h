// The carried stream, from its header to the unpacked kernel. Both steps work on the state words.
#pragma once

#include <stdint.h>

#include "loader/lzma.h"

enum class HeaderResult { valid, invalid };

extern "C" {

// Takes the byte at stream_cursor, without testing stream_left.
uint32_t read_header_byte();

// Takes the 13 header bytes and sets kernel_size; if they are valid, also lc, lp and pb.
[[nodiscard]] HeaderResult read_stream_header();

// After a valid header: unpacks the rest of the stream to the load address.
[[nodiscard]] lzma::Result decode_kernel_stream();
}
