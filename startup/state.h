// The eight state words, through which the steps of a boot hand values to one another. They are
// the loader's only writable statics: startup/loader.ld orders them and `startup` zeroes them.
#pragma once

#include <stdint.h>

struct DecoderState {
  int32_t lc;  // literal context bits
  int32_t lp;  // literal position bits
  int32_t pb;  // position bits
  uint32_t* workspace;
};

// Volatile, so that at any halt the memory shows exactly how far the boot came.
extern volatile uint32_t stream_left;          // stream bytes not yet taken
extern const uint8_t* volatile stream_cursor;  // the next of them
extern volatile DecoderState decoder_state;
extern volatile uint32_t kernel_size;
extern volatile uint32_t kernel_load_address;
