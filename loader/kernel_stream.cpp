/*
 * Reads the stream's header into the shared state words, then unpacks the rest. The header must be
 * read first: it moves stream_cursor and stream_left past itself, and decoding starts from where
 * they stand.
 */
#include "loader/kernel_stream.h"

#include "startup/memory_map.h"
#include "startup/state.h"

namespace {

uint32_t read_header_word() {
  uint32_t word = 0;
  // Lowest byte first: 00 60 01 00 gives 0x00016000.
  for (int shift = 0; shift < 32; shift += 8) word |= read_header_byte() << shift;
  return word;
}

}  // namespace

uint32_t read_header_byte() {
  stream_left = stream_left - 1;
  const uint8_t* const cursor = stream_cursor;
  stream_cursor = cursor + 1;
  return *cursor;
}

HeaderResult read_stream_header() {
  // The one length test for all the header reads below.
  if (stream_left < lzma::header_size) return HeaderResult::invalid;

  const uint32_t properties_byte = read_header_byte();
  // Read even though unused, to move the cursor on.
  read_header_word();  // the dictionary size: the whole kernel area is our dictionary
  kernel_size = read_header_word();
  read_header_word();  // the high half of the size

  // Must come before from_byte, which then gets only bytes up to the largest valid one.
  if (properties_byte > lzma::to_byte(lzma::largest_properties)) return HeaderResult::invalid;
  const lzma::Properties properties = lzma::from_byte(properties_byte);
  decoder_state.pb = properties.pb;
  decoder_state.lp = properties.lp;
  decoder_state.lc = properties.lc;
  return HeaderResult::valid;
}

lzma::Result decode_kernel_stream() {
  const lzma::Properties properties{decoder_state.lc, decoder_state.lp, decoder_state.pb};
  decoder_state.workspace = stack_top;

  // A larger kernel would be unpacked over the running loader.
  const uint32_t size = kernel_size;
  if (size > memory_map::load_area_size) return lzma::Result::data_error;

  return lzma::decode(properties, stack_top, stream_cursor, stream_left,
                      reinterpret_cast<uint8_t*>(memory_map::load_address), size);
}
