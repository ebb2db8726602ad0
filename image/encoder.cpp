#include "image/encoder.h"

#include <LzmaEnc.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// On MIPS code these pack as tightly as xz's extreme preset. The SDK's own, shallower search loses
// up to half a percent.
constexpr int fast_bytes = 128;
constexpr int search_depth = 512;

void append_little_endian(Bytes& bytes, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(value >> 8 * i);
}

}  // namespace

Bytes stream_header(const EncoderSettings& settings, uint64_t unpacked_size) {
  Bytes header{lzma::to_byte(settings.properties)};
  append_little_endian(header, settings.dictionary_size, 4);
  append_little_endian(header, unpacked_size, 8);
  return header;
}

Bytes encode_stream(ByteView kernel, const EncoderSettings& settings) {
  CLzmaEncProps options;
  LzmaEncProps_Init(&options);
  options.lc = settings.properties.lc;
  options.lp = settings.properties.lp;
  options.pb = settings.properties.pb;
  options.dictSize = settings.dictionary_size;
  options.reduceSize = kernel.size();  // a dictionary beyond the kernel's size only costs memory
  options.fb = fast_bytes;
  options.mc = search_depth;

  Bytes stream = stream_header(settings, kernel.size());
  size_t data_size = kernel.size() + kernel.size() / 3 + 128;  // ample even for noise
  stream.resize(lzma::header_size + data_size);

  ISzAlloc allocator{[](void*, size_t size) { return std::malloc(size); },
                     [](void*, void* block) { std::free(block); }};
  Byte unused[LZMA_PROPS_SIZE];  // the SDK's own header, whose dictionary size is rounded
  size_t unused_size = sizeof unused;
  const SRes result =
      LzmaEncode(&stream[lzma::header_size], &data_size, kernel.data(), kernel.size(), &options,
                 unused, &unused_size, settings.end_marker, nullptr, &allocator, &allocator);
  if (result == SZ_ERROR_MEM) throw std::runtime_error("the LZMA encoder ran out of memory");
  if (result != SZ_OK) throw std::runtime_error("LZMA encoder error " + std::to_string(result));

  stream.resize(lzma::header_size + data_size);
  return stream;
}
