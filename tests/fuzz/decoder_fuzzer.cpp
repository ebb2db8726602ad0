// Runs the loader's decoder on any stream, and holds its result and its bytes against the LZMA
// SDK's decoder. Each buffer has its exact size, so that the sanitizers see one byte too far.
//
// For a long run:
//   build/bin/kelvane-fuzz -fork=8 -max_total_time=600 NEW-FOLDER build/tests/fuzz/seeds
#include <LzmaDec.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image/bytes.h"
#include "loader/lzma.h"

namespace {

constexpr uint8_t unwritten = 0xA5;

// The SDK's remainLen once it has read an end marker.
constexpr unsigned end_marker_seen = 274;

struct Decoded {
  bool success;
  Bytes output;  // the whole buffer, with what was left unwritten

  bool operator==(const Decoded&) const = default;
};

Decoded decode_with_ours(lzma::Properties properties, const Bytes& input, size_t size) {
  std::vector<lzma::Cell> workspace(lzma::workspace_cells(properties));
  Bytes output(size, unwritten);
  const lzma::Result result =
      lzma::decode(properties, workspace.data(), input.data(), input.size(), output.data(), size);
  return {result == lzma::Result::success, output};
}

// The SDK's decoder, made to accept what ours must: any first byte, any distance within the output,
// and any final code value.
class Sdk {
 public:
  Sdk(uint8_t properties, Bytes input, size_t size) : output_(size, unwritten) {
    const Byte header[LZMA_PROPS_SIZE] = {properties, 0xFF, 0xFF, 0xFF, 0xFF};
    LzmaDec_Construct(&decoder_);
    LzmaDec_AllocateProbs(&decoder_, header, sizeof header, &allocator_);
    decoder_.dic = output_.data();
    decoder_.dicBufSize = size;
    LzmaDec_Init(&decoder_);
    if (!input.empty()) input[0] = 0;
    feed(input, size);
  }
  ~Sdk() { LzmaDec_FreeProbs(&decoder_, &allocator_); }

  bool is_hungry() const { return result_ == SZ_OK && status_ == LZMA_STATUS_NEEDS_MORE_INPUT; }

  Decoded decoded() const {
    return {(result_ == SZ_OK && !is_hungry()) || decoder_.remainLen == end_marker_seen, output_};
  }

  // The SDK leaves a symbol unwritten until the byte after it has come; ours writes it, and fails
  // then. This makes the SDK write that one symbol.
  const Bytes& output_with_last_symbol() {
    feed({0}, std::min(decoder_.dicPos + 1, output_.size()));
    if (result_ == SZ_OK && decoder_.remainLen != end_marker_seen) {
      feed({}, std::min(decoder_.dicPos + decoder_.remainLen, output_.size()));
    }
    return output_;
  }

 private:
  void feed(const Bytes& input, size_t limit) {
    SizeT size = input.size();
    result_ = LzmaDec_DecodeToDic(&decoder_, limit, input.data(), &size, LZMA_FINISH_ANY, &status_);
  }

  ISzAlloc allocator_{[](void*, size_t size) { return std::malloc(size); },
                      [](void*, void* block) { std::free(block); }};
  CLzmaDec decoder_{};
  Bytes output_;
  SRes result_;
  ELzmaStatus status_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* stream, size_t stream_size) {
  if (stream_size < lzma::header_size || stream[0] > lzma::to_byte(lzma::largest_properties)) {
    return 0;
  }
  const size_t size = stream[5] | stream[6] << 8;  // larger outputs would only slow the search
  const Bytes input(stream + lzma::header_size, stream + stream_size);

  const Decoded ours = decode_with_ours(lzma::from_byte(stream[0]), input, size);
  Sdk sdk(stream[0], input, size);
  if (ours == sdk.decoded()) return 0;
  if (sdk.is_hungry() && !ours.success && ours.output == sdk.output_with_last_symbol()) return 0;

  std::fprintf(stderr, "the decoders disagree; ours gave %s\n",
               ours.success ? "success" : "a data error");
  std::abort();
}
