/*
 * Builds a big-endian 32-bit MIPS ELF file in memory around a raw image. The offsets are worked
 * out first, each from the end of the part before it; the tables and headers are then filled from
 * them, and last everything is copied into one buffer. The small builders take numbers in host
 * order and swap them, so no value may be swapped before it reaches them.
 */
#include "image/image_file.h"

#include <elf.h>
#include <endian.h>

#include <cstring>
#include <string_view>

#include "startup/memory_map.h"

namespace {

using memory_map::load_address;
using namespace std::string_view_literals;

// Both the image's offset in the file and the segment's alignment. ELF wants offset and address to
// agree modulo p_align, so load_address has to be a multiple of 0x1000 too.
constexpr uint32_t page_size = 0x1000;

// These are indexes into the section header table, so their order must match the sections array in
// wrap_image_file.
enum Section : uint16_t { no_section, text, symtab, strtab, shstrtab, section_count };

// ELF refers to a name by its offset in such a table: .symtab is at 1, .strtab at 9. The sv suffix
// keeps the full length, where a plain C string would end at the first zero byte.
constexpr auto section_names = "\0.symtab\0.strtab\0.shstrtab\0.text\0"sv;
constexpr auto symbol_names =
    "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end\0"sv;

constexpr uint32_t word_aligned(size_t offset) { return (offset + 3) & ~3; }

// Here and below, each record is filled in the file's byte order.
Elf32_Sym global_symbol(std::string_view name, uint32_t value, uint16_t section) {
  // The name must be in symbol_names: otherwise find gives npos, which is cut to 0xFFFFFFFF
  // without an error.
  return {.st_name = htobe32(symbol_names.find(name)),
          .st_value = htobe32(value),
          .st_info = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE),
          .st_shndx = htobe16(section)};
}

Elf32_Shdr string_section(std::string_view name, uint32_t offset, std::string_view strings) {
  return {.sh_name = htobe32(section_names.find(name)),
          .sh_type = htobe32(SHT_STRTAB),
          .sh_offset = htobe32(offset),
          .sh_size = htobe32(strings.size()),
          .sh_addralign = htobe32(1)};
}

Elf32_Ehdr file_header(uint32_t sections_offset) {
  return {.e_ident = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2MSB, EV_CURRENT},
          .e_type = htobe16(ET_EXEC),
          .e_machine = htobe16(EM_MIPS),
          .e_version = htobe32(EV_CURRENT),
          .e_entry = htobe32(load_address),
          .e_phoff = htobe32(sizeof(Elf32_Ehdr)),
          .e_shoff = htobe32(sections_offset),
          .e_ehsize = htobe16(sizeof(Elf32_Ehdr)),
          .e_phentsize = htobe16(sizeof(Elf32_Phdr)),
          .e_phnum = htobe16(1),
          .e_shentsize = htobe16(sizeof(Elf32_Shdr)),
          .e_shnum = htobe16(section_count),
          .e_shstrndx = htobe16(shstrtab)};
}

Elf32_Phdr program_header(uint32_t size) {
  return {.p_type = htobe32(PT_LOAD),
          .p_offset = htobe32(page_size),
          .p_vaddr = htobe32(load_address),
          .p_paddr = htobe32(load_address),
          .p_filesz = htobe32(size),
          .p_memsz = htobe32(size),
          .p_flags = htobe32(PF_R | PF_X),
          .p_align = htobe32(page_size)};
}

}  // namespace

Bytes wrap_image_file(ByteView raw_image) {
  const uint32_t size = raw_image.size();

  // ELF wants local symbols before global ones, and the index of the first global one in sh_info.
  // Here the empty entry and the section symbol come first; another local symbol must join them
  // and raise this number.
  constexpr uint32_t local_symbols = 2;
  const Elf32_Sym symbols[] = {
      {},
      {.st_value = htobe32(load_address),
       .st_info = ELF32_ST_INFO(STB_LOCAL, STT_SECTION),
       .st_shndx = htobe16(text)},
      global_symbol("startup", load_address, text),
      global_symbol("_binary_loader_bin_size", size, SHN_ABS),
      global_symbol("_binary_loader_bin_start", load_address, text),
      global_symbol("_binary_loader_bin_end", load_address + size, text),
  };

  // For a 5-byte image the symbols start at 0x1008, their names at 0x1068, the section names at
  // 0x10B9, and the section headers at 0x10DC, rounded up from 0x10DA.
  const uint32_t symtab_offset = word_aligned(page_size + size);
  const uint32_t strtab_offset = symtab_offset + sizeof symbols;
  const uint32_t shstrtab_offset = strtab_offset + symbol_names.size();
  const uint32_t sections_offset = word_aligned(shstrtab_offset + section_names.size());

  const Elf32_Shdr sections[section_count] = {
      {},
      {.sh_name = htobe32(section_names.find(".text")),
       .sh_type = htobe32(SHT_PROGBITS),
       .sh_flags = htobe32(SHF_ALLOC | SHF_EXECINSTR),
       .sh_addr = htobe32(load_address),
       .sh_offset = htobe32(page_size),
       .sh_size = htobe32(size),
       .sh_addralign = htobe32(1)},
      {.sh_name = htobe32(section_names.find(".symtab")),
       .sh_type = htobe32(SHT_SYMTAB),
       .sh_offset = htobe32(symtab_offset),
       .sh_size = htobe32(sizeof symbols),
       .sh_link = htobe32(strtab),
       .sh_info = htobe32(local_symbols),
       .sh_addralign = htobe32(4),
       .sh_entsize = htobe32(sizeof(Elf32_Sym))},
      string_section(".strtab", strtab_offset, symbol_names),
      string_section(".shstrtab", shstrtab_offset, section_names),
  };
  const Elf32_Ehdr header = file_header(sections_offset);
  const Elf32_Phdr segment = program_header(size);

  Bytes file(sections_offset + sizeof sections);
  std::memcpy(&file[0], &header, sizeof header);
  std::memcpy(&file[sizeof header], &segment, sizeof segment);
  std::memcpy(&file[page_size], raw_image.data(), size);
  std::memcpy(&file[symtab_offset], symbols, sizeof symbols);
  std::memcpy(&file[strtab_offset], symbol_names.data(), symbol_names.size());
  std::memcpy(&file[shstrtab_offset], section_names.data(), section_names.size());
  std::memcpy(&file[sections_offset], sections, sizeof sections);
  return file;
}
