#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "board/board.h"
#include "image/bytes.h"
#include "image/encoder.h"
#include "image/executable.h"
#include "image/text.h"
#include "tests/samples.h"

// Written out, and not taken from the memory map, so that a change there shows here.
constexpr uint32_t load_address = 0x80060000;
constexpr uint32_t link_address = 0x81800000;
constexpr uint32_t largest_kernel = 24'772'608;

inline const std::filesystem::path build_folder = BUILD_FOLDER;

inline Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The same stream with another size in its header.
Bytes with_size(Bytes stream, uint64_t size);

// Whether the board's RAM holds these bytes at this address.
testing::AssertionResult holds(Board& board, uint32_t address, ByteView expected);

// An image file made around a stream and loaded on a board, with the symbols of its link.
struct Rig {
  explicit Rig(ByteView stream = encode_stream(bytes_of("kernel")));

  uint32_t operator[](std::string_view symbol) const { return loader.symbol(symbol); }

  // Runs the start-up, after which the loader's routines can be called.
  void start();
  Ending call(std::string_view routine, const std::vector<uint32_t>& arguments = {});
  uint32_t result() const { return board.reg(UC_MIPS_REG_V0); }

  Executable loader;
  Board board;
};
