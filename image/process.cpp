/*
 * Runs a program to its end and returns its status and all that it wrote. Its two output streams
 * go to files in a temporary folder, read back once it has ended, so it can never block on a full
 * pipe.
 */
#include "image/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "image/files.h"

namespace {

std::string read_text(const std::filesystem::path& path) {
  const Bytes bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

// Looked up from our own folder and not the child's, since PATH may hold relative entries.
std::filesystem::path find_program(const std::string& name) {
  const char* const setting = std::getenv("PATH");
  std::istringstream folders(setting ? setting : "/usr/bin:/bin");
  // An empty entry stands for the current folder: joined to the name it leaves the bare name,
  // which absolute resolves from there.
  for (std::string folder; std::getline(folders, folder, ':');) {
    const auto program = std::filesystem::absolute(std::filesystem::path(folder) / name);
    if (access(program.c_str(), X_OK) == 0) return program;
  }
  throw std::runtime_error("cannot run " + name + ": it is not installed, or not on PATH");
}

}  // namespace

ProcessResult run_process(std::vector<std::string> command, const std::filesystem::path& folder) {
  const auto program = find_program(command[0]);
  // The pointers lead into command's own strings, which must stay unchanged until the spawn; the
  // list has to end with a null.
  std::vector<char*> arguments;
  for (std::string& word : command) arguments.push_back(word.data());
  arguments.push_back(nullptr);

  const TemporaryFolder captured;
  const auto output = captured.path() / "output";
  const auto errors = captured.path() / "errors";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  constexpr int create = O_WRONLY | O_CREAT;
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), create, DEFFILEMODE);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), create, DEFFILEMODE);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t child;
  // posix_spawn returns its error and need not set errno, unlike waitpid below.
  int error = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);

  int status = 0;
  if (error == 0 && waitpid(child, &status, 0) < 0) error = errno;
  if (error != 0)
    throw std::system_error(error, std::generic_category(), "cannot run " + command[0]);
  // An exit code of 1 stays 1, and death by signal 9 gives 137.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_text(output),
          read_text(errors)};
}
