#pragma once

#include <cstdint>
#include <string>

#include "image/bytes.h"
#include "image/encoder.h"

struct PackedKernel {
  Bytes kernel;
  Bytes stream;
  Bytes image_file;
  uint32_t workspace_end;  // the board needs RAM up to this address
};

// The image build: reads the kernel, encodes it, links the loader around the stream and wraps the
// result. Throws if that could give no image that boots.
PackedKernel pack_kernel(const std::string& path, const EncoderSettings& settings);
