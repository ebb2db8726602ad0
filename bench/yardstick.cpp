// Runs on the board: the LZMA SDK's decoder, with nothing around it.
#include <LzmaDec.h>

#include "loader/lzma.h"

namespace {

// The allocator is the base, so that a callback can cast the SDK's pointer back and reach the
// cells. Each request gets the same block, which suits a decoder that holds one at a time.
struct Workspace : ISzAlloc {
  void* cells;
};

}  // namespace

extern "C" void* memcpy(void* to, const void* from, size_t size) {
  for (size_t i = 0; i < size; ++i) static_cast<Byte*>(to)[i] = static_cast<const Byte*>(from)[i];
  return to;
}

extern "C" SRes yardstick(const Byte* stream, SizeT stream_size, Byte* output, SizeT output_size,
                          void* cells) {
  Workspace workspace{{[](void* self, size_t) { return static_cast<Workspace*>(self)->cells; },
                       [](void*, void*) {}},
                      cells};
  // The properties come from the header's first bytes, and output_size replaces its size field.
  SizeT input_size = stream_size - lzma::header_size;
  ELzmaStatus status;
  return LzmaDecode(output, &output_size, stream + lzma::header_size, &input_size, stream,
                    LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &workspace);
}
