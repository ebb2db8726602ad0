// All that the SDK's decoder wants of a C library. The toolchain's own is for cores with an FPU.
#pragma once

#include <stddef.h>

void* memcpy(void* to, const void* from, size_t size);
