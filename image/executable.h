#pragma once

#include <elf.h>

#include <cstdint>
#include <string_view>

#include "image/bytes.h"

bool has_elf_magic(ByteView file);

// A big-endian MIPS32 ELF executable with one load segment that has contents. Whatever finds
// the file to be anything else, or cut short, throws with the reason.
class Executable {
 public:
  explicit Executable(Bytes file);

  uint32_t entry() const;
  uint32_t segment_address() const;
  ByteView segment() const;
  uint32_t symbol(std::string_view name) const;

 private:
  ByteView slice(uint64_t offset, uint64_t size) const;

  // The entry `index` of the table at `offset`, still big-endian.
  template <typename Record>
  Record record(uint64_t offset, uint64_t index = 0) const;

  Bytes file_;
  Elf32_Ehdr header_;
  Elf32_Phdr segment_;
};
