/*
 * Links the embedded loader object and a compressed stream into an executable, by way of files in
 * a temporary folder. The inputs are written first, the linker runs on them, and its output is
 * read back into memory before the folder goes away.
 */
#include "image/link.h"

#include <algorithm>
#include <stdexcept>

#include "image/files.h"
#include "image/process.h"

extern "C" const uint8_t loader_object[], loader_object_end[], loader_script[], loader_script_end[];

namespace {

const std::string linker = "mips-linux-gnu-ld";

void run_linker(const std::filesystem::path& folder) {
  // --format=binary holds for the inputs after it, so loader.o is still read as an object file and
  // only the stream as plain bytes.
  const ProcessResult result =
      run_process({linker, "--fatal-warnings", "--orphan-handling=error", "-T", "loader.ld", "-o",
                   "loader.elf", "loader.o", "--format=binary", "stream.lzma"},
                  folder);
  if (result.status == 0) return;

  // With no text, or only newlines, find_last_not_of gives npos, and adding 1 wraps it to 0: an
  // empty string.
  std::string said = result.errors.substr(0, result.errors.find_last_not_of('\n') + 1);
  std::ranges::replace(said, '\n', ' ');
  throw std::runtime_error(linker + " failed with status " + std::to_string(result.status) +
                           (said.empty() ? "" : ": " + said));
}

}  // namespace

Executable link_loader(ByteView stream) {
  // The linker works in a folder of its own on fixed names, so no path can reach it or the image.
  const TemporaryFolder folder;
  write_file(folder.path() / "loader.o", {loader_object, loader_object_end});
  write_file(folder.path() / "loader.ld", {loader_script, loader_script_end});
  write_file(folder.path() / "stream.lzma", stream);
  run_linker(folder.path());
  try {
    return Executable(read_file(folder.path() / "loader.elf"));
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(linker + " left no usable output: " + error.what());
  }
}
