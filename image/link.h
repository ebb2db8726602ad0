#pragma once

#include "image/bytes.h"
#include "image/executable.h"

// Links the loader for this stream with the cross linker. The result's segment is the raw loader
// image, and its symbols give the layout.
Executable link_loader(ByteView stream);
