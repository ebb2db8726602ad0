/*
 * Reads a 32-bit big-endian MIPS ELF executable from memory and gives out its entry point, its one
 * load segment and the values of its symbols. The constructor rejects other files and keeps the
 * file header and that segment's program header, on which the accessors rely. Headers and symbols
 * are copied out through slice(), which checks the bounds, and stay in the file's byte order until
 * a field is used.
 */
#include "image/executable.h"

#include <endian.h>

#include <cstring>
#include <stdexcept>
#include <string>

bool has_elf_magic(ByteView file) {
  return file.size() >= SELFMAG && std::memcmp(file.data(), ELFMAG, SELFMAG) == 0;
}

ByteView Executable::slice(uint64_t offset, uint64_t size) const {
  // ELF32 offsets and sizes have 32 bits, so their sum cannot wrap in 64.
  if (offset + size > file_.size()) throw std::runtime_error("the ELF file is cut short");
  return ByteView(file_).subspan(offset, size);
}

template <typename Record>
Record Executable::record(uint64_t offset, uint64_t index) const {
  Record result;
  // Copied, since a record may lie at an offset that does not suit its alignment.
  std::memcpy(&result, slice(offset + index * sizeof result, sizeof result).data(), sizeof result);
  return result;
}

Executable::Executable(Bytes file) : file_(std::move(file)) {
  if (!has_elf_magic(file_)) throw std::runtime_error("not an ELF file");
  header_ = record<Elf32_Ehdr>(0);
  if (header_.e_ident[EI_CLASS] != ELFCLASS32 || header_.e_ident[EI_DATA] != ELFDATA2MSB ||
      be16toh(header_.e_machine) != EM_MIPS || be16toh(header_.e_type) != ET_EXEC) {
    throw std::runtime_error("not a 32-bit big-endian MIPS executable");
  }

  int found = 0;
  for (int i = 0; i < be16toh(header_.e_phnum); ++i) {
    const auto segment = record<Elf32_Phdr>(be32toh(header_.e_phoff), i);
    // A segment with no bytes in the file, such as one of zeroed data alone, does not count
    // towards the one allowed.
    if (be32toh(segment.p_type) != PT_LOAD || segment.p_filesz == 0) continue;
    segment_ = segment;
    ++found;
  }
  if (found != 1) throw std::runtime_error(std::to_string(found) + " load segments instead of one");
}

uint32_t Executable::entry() const { return be32toh(header_.e_entry); }

uint32_t Executable::segment_address() const { return be32toh(segment_.p_paddr); }

ByteView Executable::segment() const {
  return slice(be32toh(segment_.p_offset), be32toh(segment_.p_filesz));
}

uint32_t Executable::symbol(std::string_view name) const {
  const auto section = [&](uint32_t i) { return record<Elf32_Shdr>(be32toh(header_.e_shoff), i); };
  for (int i = 0; i < be16toh(header_.e_shnum); ++i) {
    const Elf32_Shdr table = section(i);
    if (be32toh(table.sh_type) != SHT_SYMTAB) continue;
    const Elf32_Shdr strings = section(be32toh(table.sh_link));
    const ByteView text = slice(be32toh(strings.sh_offset), be32toh(strings.sh_size));
    const std::string names(text.begin(), text.end());
    for (size_t j = 0; j < be32toh(table.sh_size) / sizeof(Elf32_Sym); ++j) {
      const auto symbol = record<Elf32_Sym>(be32toh(table.sh_offset), j);
      // at() throws if the name's offset is outside the table, and the string's own NUL ends a
      // last name that lacks one.
      if (name == &names.at(be32toh(symbol.st_name))) return be32toh(symbol.st_value);
    }
  }
  throw std::runtime_error("no symbol " + std::string(name));
}
