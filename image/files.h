// Whole files in and out. Each failure is an exception whose text names the file.
#pragma once

#include <cstdint>
#include <filesystem>

#include "image/bytes.h"

// Stops after `most` bytes, so that an endless input ends too.
Bytes read_file(const std::filesystem::path& path, size_t most = SIZE_MAX);

void write_file(const std::filesystem::path& path, ByteView bytes);

// Throws unless replace_file can be expected to work: for refusing early, before the slow steps.
void check_replaceable(const std::filesystem::path& path);

// Writes a regular file in one step: whatever happens, it holds the old bytes or all the new ones.
// A symbolic link is followed, and stays.
void replace_file(const std::filesystem::path& path, ByteView bytes);

// A new, private folder that goes away with all that it holds.
class TemporaryFolder {
 public:
  TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  ~TemporaryFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
