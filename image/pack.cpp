/*
 * Turns a kernel file into the bootable image and the figures for the summary. The kernel is read
 * and checked, the loader is linked once with an empty stream for its size, and after encoding it
 * is linked again around the real stream and wrapped.
 */
#include "image/pack.h"

#include <filesystem>
#include <stdexcept>

#include "image/executable.h"
#include "image/files.h"
#include "image/image_file.h"
#include "image/link.h"
#include "image/text.h"
#include "startup/memory_map.h"

namespace {

[[noreturn]] void refuse_size(const std::string& finding) {
  throw std::runtime_error(finding + " bytes; at most " + with_commas(memory_map::load_area_size) +
                           " fit below the loader's link address");
}

Bytes read_kernel(const std::string& path) {
  // One byte over the limit is enough to tell a kernel that is too large from one that just fits.
  Bytes kernel = read_file(path, memory_map::load_area_size + 1);
  if (kernel.empty()) throw std::runtime_error(path + " is empty; a kernel has at least 1 byte");
  // Tested before the size, so that a large ELF file gets the advice that helps.
  if (has_elf_magic(kernel)) {
    throw std::runtime_error(path +
                             " is an ELF file, which cannot run from its first byte; make the raw "
                             "image with: mips-linux-gnu-objcopy -O binary ELF-FILE RAW-FILE");
  }
  if (kernel.size() > memory_map::load_area_size) {
    std::error_code endless;  // a pipe or a device has no size to tell
    const uintmax_t size = std::filesystem::file_size(path, endless);
    refuse_size(path + " is " + (endless ? "at least " : "") +
                with_commas(endless ? kernel.size() : size));
  }
  return kernel;
}

}  // namespace

PackedKernel pack_kernel(const std::string& path, const EncoderSettings& settings) {
  Bytes kernel = read_kernel(path);

  // A trial link gives the loader's own size, and shows a broken linker before the slow step.
  const size_t loader_size = link_loader({}).segment().size();

  Bytes stream = encode_stream(kernel, settings);
  if (const size_t size = loader_size + stream.size(); size > memory_map::load_area_size) {
    refuse_size(path + " packs into a raw loader image of " + with_commas(size));
  }

  const Executable loader = link_loader(stream);
  const uint32_t workspace_size = lzma::workspace_cells(settings.properties) * sizeof(lzma::Cell);
  // The decoder's workspace starts at stack_top on the board, so this sum must follow
  // decode_kernel_stream.
  return {std::move(kernel), std::move(stream), wrap_image_file(loader.segment()),
          loader.symbol("stack_top") + workspace_size};
}
