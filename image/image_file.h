#pragma once

#include "image/bytes.h"

// The file that the boot firmware starts: an ELF executable whose one segment, at the load address,
// is the raw loader image.
Bytes wrap_image_file(ByteView raw_image);
