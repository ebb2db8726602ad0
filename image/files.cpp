#include "image/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* action, const fs::path& path, int error = errno) {
  throw std::system_error(error, std::generic_category(),
                          std::string("cannot ") + action + " " + path.string());
}

// An open file, and the name by which its errors call it.
class File {
 public:
  File(int descriptor, const char* action, const fs::path& name)
      : descriptor_(descriptor), action_(action), name_(name) {
    check(descriptor);
  }
  File(const File&) = delete;
  ~File() { close(descriptor_); }

  Bytes read(size_t most) {
    Bytes bytes;
    uint8_t piece[1 << 16];
    while (const size_t count =
               check(::read(descriptor_, piece, std::min(sizeof piece, most - bytes.size())))) {
      bytes.insert(bytes.end(), piece, piece + count);
    }
    return bytes;
  }

  void write(ByteView bytes) {
    while (!bytes.empty()) {
      bytes = bytes.subspan(check(::write(descriptor_, bytes.data(), bytes.size())));
    }
  }

  // Some file systems report a full disk only now.
  void flush() { check(fsync(descriptor_)); }

 private:
  size_t check(ssize_t result) const {
    if (result < 0) fail(action_, name_);
    return result;
  }

  int descriptor_;
  const char* action_;
  const fs::path& name_;
};

// Where a chain of symbolic links ends, whether or not a file is there yet.
fs::path link_target(const fs::path& path) {
  constexpr int longest_chain = 40;
  fs::path target = fs::absolute(path);
  std::error_code ignored;  // whatever is wrong with the path shows when it is used
  for (int links = 0; fs::is_symlink(target, ignored); ++links) {
    if (links == longest_chain) fail("write", path, ELOOP);
    target = target.parent_path() / fs::read_symlink(target);
  }
  return target;
}

// Those of the file that is there, or else those that a new file would get.
mode_t permissions_for(const fs::path& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0) return status.st_mode & ACCESSPERMS;
  const mode_t mask = umask(0);
  umask(mask);
  return DEFFILEMODE & ~mask;
}

}  // namespace

Bytes read_file(const fs::path& path, size_t most) {
  return File(open(path.c_str(), O_RDONLY), "read", path).read(most);
}

void write_file(const fs::path& path, ByteView bytes) {
  File(creat(path.c_str(), DEFFILEMODE), "write", path).write(bytes);
}

void check_replaceable(const fs::path& path) {
  if (path.empty()) throw std::runtime_error("the output file's name is empty");
  struct stat status;
  if (stat(path.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      throw std::runtime_error("cannot write " + path.string() + ": it is not a regular file");
    }
    if (access(path.c_str(), W_OK) != 0) fail("write", path);
  } else if (errno != ENOENT) {
    fail("write", path);
  }
  if (access(link_target(path).parent_path().c_str(), W_OK) != 0) fail("write", path);
}

void replace_file(const fs::path& path, ByteView bytes) {
  check_replaceable(path);
  const fs::path target = link_target(path);

  // Beside the target, since a rename is one step only within one file system.
  std::string draft = target.parent_path() / ".kelvane-XXXXXX";
  File file(mkstemp(draft.data()), "write", path);
  try {
    file.write(bytes);
    file.flush();
    chmod(draft.c_str(), permissions_for(target));  // may fail on FAT, which has none to set
    if (rename(draft.c_str(), target.c_str()) != 0) fail("write", path);
  } catch (...) {
    unlink(draft.c_str());
    throw;
  }
}

TemporaryFolder::TemporaryFolder() {
  const char* const setting = std::getenv("TMPDIR");
  const fs::path parent = setting && *setting ? setting : "/tmp";
  std::string name = fs::absolute(parent) / "kelvane-XXXXXX";
  if (!mkdtemp(name.data())) fail("make a temporary folder in", parent);
  path_ = name;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}
