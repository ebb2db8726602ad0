/*
 * Gives the state words storage without initialisers, so they start zeroed.
 */
#include "startup/state.h"

volatile uint32_t stream_left;
const uint8_t* volatile stream_cursor;
volatile DecoderState decoder_state;
volatile uint32_t kernel_size;
volatile uint32_t kernel_load_address;
