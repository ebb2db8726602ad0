#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ProcessResult {
  int status;  // as a shell gives it: the exit code, or 128 plus the fatal signal
  std::string output;
  std::string errors;
};

// Runs a program from PATH in `folder`, with no shell between. Throws if it cannot be started.
ProcessResult run_process(std::vector<std::string> command, const std::filesystem::path& folder);
