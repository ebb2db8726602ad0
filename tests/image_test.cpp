/*
 * Checks the ELF wrapper and the command-line tool that packs a kernel into a bootable image. A
 * hand-laid copy of the file layout is held against wrap_image_file, with readelf as a second
 * judge. The tool's tests share a fixture that gives each one a fresh folder with a kernel in it
 * and runs shell lines there. One helper boots the packed image on a board and compares memory,
 * summary and stream header; another demands a one-line complaint and a folder left just as it
 * was.
 */
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <map>

#include "image/files.h"
#include "image/image_file.h"
#include "image/process.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::HasSubstr;

// The offset a is the raw bytes' end rounded up to 4: for n = 101, 0x1065 becomes 0x1068. Later
// offsets count from it: six symbols of 16 bytes make 96, the symbol names take 81 and the section
// names 33, so the section headers follow at a + 210, padded to a + 212. Changing a name shifts
// these numbers.
Bytes expected_image_file(const Bytes& raw) {
  const uint32_t n = raw.size(), a = (0x1000 + n + 3) / 4 * 4, entry = 0x80060000;
  Bytes file;
  const auto words = [&](std::initializer_list<uint32_t> values) {
    for (const uint32_t value : values) {
      for (const int shift : {24, 16, 8, 0}) file.push_back(value >> shift);
    }
  };
  const auto bytes = [&](const auto& more) { file.insert(file.end(), more.begin(), more.end()); };

  words({0x7F454C46, 0x01020100, 0, 0, 0x0002'0008, 1, entry, 0x34, a + 212, 0});
  words({0x0034'0020, 0x0001'0028, 0x0005'0004});
  words({1, 0x1000, entry, entry, n, n, 5, 0x1000});
  file.resize(0x1000);
  bytes(raw);
  // Zero-fills the padding and the 16 bytes of the null symbol that must open the table.
  file.resize(a + 16);
  words({0, entry, 0, 0x0300'0001});
  words({1, entry, 0, 0x1000'0001});
  words({9, n, 0, 0x1000'FFF1});
  words({33, entry, 0, 0x1000'0001});
  words({58, entry + n, 0, 0x1000'0001});
  // The s suffix keeps the zeros inside the literal; the name offsets 1, 9, 33 and 58 above count
  // them.
  bytes("\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end\0"s);
  bytes("\0.symtab\0.strtab\0.shstrtab\0.text\0"s);
  file.resize(a + 212 + 40);
  words({27, 1, 6, entry, 0x1000, n, 0, 0, 1, 0});
  words({1, 2, 0, 0, a, 96, 3, 2, 4, 16});
  words({9, 3, 0, 0, a + 96, 81, 0, 0, 1, 0});
  words({17, 3, 0, 0, a + 177, 33, 0, 0, 1, 0});
  return file;
}

TEST(ImageFile, HasTheExactLayoutForEachLengthRemainder) {
  // These sizes need 0, 3, 2 and 1 bytes of padding before the symbol table.
  for (const uint32_t size : {100, 101, 102, 103}) {
    SCOPED_TRACE(size);
    const Bytes file = wrap_image_file(noise(size));
    EXPECT_EQ(file, expected_image_file(noise(size)));

    const TemporaryFolder folder;
    write_file(folder.path() / "image", file);
    const ProcessResult readelf = run_process(
        {"mips-linux-gnu-readelf", "--all", "--wide", "--lint", "image"}, folder.path());
    EXPECT_EQ(readelf.status, 0);
    EXPECT_EQ(readelf.errors, "");
    EXPECT_THAT(readelf.output, testing::ContainsRegex("800600" + hex(size).substr(8) +
                                                       " .* _binary_loader_bin_end"));
  }
}

class ImageTool : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(at("tmp"));
    write_file(at("kernel"), kernel);
  }

  fs::path at(const std::string& name) const { return folder_.path() / name; }

  // Runs a line of shell in the test's folder, with the tool as $tool.
  ProcessResult shell(const std::string& line) const {
    // TMPDIR lies inside the test's folder, so a temporary file left behind shows up in
    // contents().
    return run_process({"env", "tool=" + (build_folder / "bin/kelvane-image").string(),
                        "TMPDIR=" + at("tmp").string(), "bash", "-c", line},
                       folder_.path());
  }

  // Every name in the folder, with the contents of the small regular files.
  std::map<fs::path, Bytes> contents() const {
    std::map<fs::path, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
      // The status is the link's own, so links are listed but not followed, and a pipe is not
      // opened, which could block.
      const bool is_regular = fs::is_regular_file(entry.symlink_status());
      files[entry.path()] = is_regular ? read_file(entry.path(), 1 << 20) : Bytes();
    }
    return files;
  }

  // Plants an earlier image and compares snapshots around the run, so a refusal may neither touch
  // the old output nor leave a new file. The pattern must match the whole error text, which limits
  // it to one line.
  void expect_refusal(const std::string& line, const std::string& complaint) {
    SCOPED_TRACE(line);
    write_file(at("image"), bytes_of("an earlier image"));
    const auto before = contents();
    const ProcessResult result = shell(line);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_THAT(result.errors, testing::MatchesRegex("kelvane-image: [^\n]*\n"));
    EXPECT_THAT(result.errors, HasSubstr(complaint));
    EXPECT_TRUE(contents() == before);
  }

  // Each is an ending for the line, and the complaint that it earns.
  using Refusals = std::vector<std::pair<std::string, std::string>>;

  void expect_refusals(const std::string& line, const Refusals& cases) {
    for (const auto& [ending, complaint] : cases) expect_refusal(line + ending, complaint);
  }

  // Packs and boots a kernel, holds the summary against the boot, and gives the stream's header.
  Bytes expect_boots(const Bytes& payload, const std::string& options) {
    SCOPED_TRACE(options);
    write_file(at("payload"), payload);
    const ProcessResult result = shell("\"$tool\" payload -o image " + options);
    EXPECT_EQ(result.status, 0) << result.errors;

    Board board;
    board.load(Executable(read_file(at("image"))));
    uint32_t end = 0;
    // Tracks the end of the highest access below 0xA0000000, where the uncached MIPS segment
    // starts. The summary's RAM figure must agree with it, so the hook has to be in place before
    // boot().
    board.on_access = [&](const Access& access) {
      if (access.address < 0xA0000000) end = std::max(end, access.address + access.size);
    };
    EXPECT_EQ(board.boot().ending, Ending::arrived);
    EXPECT_TRUE(holds(board, load_address, payload));
    EXPECT_EQ(result.output, "kernel      " + with_commas(payload.size()) + " bytes\nimage       " +
                                 with_commas(fs::file_size(at("image"))) + " bytes\nRAM needed  " +
                                 with_commas(end - 0x80000000) + " bytes (up to " + hex(end) +
                                 ")\n");

    // On arrival the stack pointer is 16 below the stack's top. Under that top lie 8192 bytes of
    // stack and 32 of state words, so taking off 28 instead of 32 gives the second state word,
    // which points just past the 13-byte header.
    const uint32_t stream_cursor = board.reg(UC_MIPS_REG_SP) + 16 - 8192 - 28;
    const auto header = board.memory(board.word(stream_cursor) - 13, 13);
    return {header.begin(), header.end()};
  }

  const Bytes kernel = sample_kernel(0x30201);

 private:
  TemporaryFolder folder_;
};

TEST_F(ImageTool, ImagesBootToTheExactKernelWithTheSettingsInTheHeader) {
  // The first byte is lc + 9 * (lp + 5 * pb): 0x6D is 109 = 1 + 9 * (2 + 5 * 2), so the defaults
  // are lc 1, lp 2 and pb 2. The dictionary size and the kernel's size follow, lowest byte first:
  // 0x800000 and 0x30201.
  EXPECT_EQ(expect_boots(kernel, ""), (Bytes{0x6D, 0, 0, 0x80, 0, 1, 2, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(expect_boots(kernel, "--lc 0 --lp 0 --pb 0 --dict-size 4096"),
            (Bytes{0, 0, 0x10, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(expect_boots(kernel, "--lc 8 --lp 4 --pb 4 --dict-size 1073741824"),
            (Bytes{224, 0, 0, 0, 0x40, 1, 2, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(expect_boots({0x7F}, "--lc 3 --lp 1 --pb 0 --dict-size 5000"),
            (Bytes{12, 0x88, 0x13, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ImageTool, TheLargestKernelBoots) {
  // Its end repeats its start, which invites a match across nearly all of it.
  Bytes largest = kernel;
  // Zeros fill the middle. The two copies start 24,575,487 bytes apart, a distance that the 32 MiB
  // dictionary spans.
  largest.resize(largest_kernel - kernel.size());
  largest.insert(largest.end(), kernel.begin(), kernel.end());
  expect_boots(largest, "--dict-size 33554432");
}

TEST_F(ImageTool, RefusesBadKernels) {
  // The large file is one byte over the limit. /dev/zero has no end, so its refusal also shows
  // that reading stops past the limit.
  ASSERT_EQ(shell("touch empty; truncate -s 24772609 large").status, 0);
  fs::copy(build_folder / "demo/kernel.elf", at("elf"));
  const Refusals cases = {
      {"absent", "cannot read absent: No such file"},
      {"tmp", "cannot read tmp: Is a directory"},
      {"empty", "empty is empty"},
      {"large", "large is 24,772,609 bytes; at most 24,772,608"},
      {"/dev/zero", "/dev/zero is at least 24,772,609 bytes; at most 24,772,608"},
      {"elf", "objcopy -O binary"},
  };
  expect_refusals("\"$tool\" -o image ", cases);
}

TEST_F(ImageTool, RefusesAKernelThatDoesNotShrinkEnough) {
  // Short enough to pass the check on the kernel's size; noise does not compress, so the limit on
  // the raw image must catch it.
  write_file(at("noise"), noise(largest_kernel - 1000));
  expect_refusal("\"$tool\" noise -o image --dict-size 4096",
                 "noise packs into a raw loader image of 25,");
}

TEST_F(ImageTool, RefusesBadSettings) {
  // 4294971392 is 2^32 + 4096 and would pass as 4096 if it were cut to 32 bits.
  const Refusals cases = {
      {"--lc 9", "--lc is '9'; it must be a number from 0 to 8"},
      {"--lp 5", "--lp is '5'; it must be a number from 0 to 4"},
      {"--pb -1", "--pb is '-1'; it must be a number from 0 to 4"},
      {"--lc ''", "--lc is ''"},
      {"--dict-size 8M", "--dict-size is '8M'"},
      {"--dict-size 4095", "from 4096 to 1073741824"},
      {"--dict-size 4294971392", "from 4096 to 1073741824"},
      {"--fast", "--fast"},
  };
  expect_refusals("\"$tool\" kernel -o image ", cases);
}

TEST_F(ImageTool, RefusesBadOutputs) {
  // The names hard and soft reach the kernel by other paths, which a comparison of names would
  // miss.
  ASSERT_EQ(shell("ln kernel hard; ln -s kernel soft; ln -s loop loop; mkfifo pipe").status, 0);
  const Refusals cases = {
      {"./kernel", "it is the kernel file itself"},
      {"hard", "it is the kernel file itself"},
      {"soft", "it is the kernel file itself"},
      {"absent/image", "cannot write absent/image: No such file"},
      {"loop", "cannot write loop: Too many levels"},
      {"tmp", "cannot write tmp: it is not a regular file"},
      {"pipe", "cannot write pipe: it is not a regular file"},
  };
  expect_refusals("\"$tool\" kernel -o ", cases);
}

TEST_F(ImageTool, RefusesToGoOnWithoutAWorkingLinker) {
  // A fake linker, whose two lines of complaint must come out joined into one.
  ASSERT_EQ(shell("mkdir bin; printf '#!/bin/sh\\necho one >&2; echo two >&2; exit 3' > "
                  "bin/mips-linux-gnu-ld; chmod +x bin/*")
                .status,
            0);
  expect_refusal("PATH=/absent \"$tool\" kernel -o image", "cannot run mips-linux-gnu-ld");
  expect_refusal("PATH=bin \"$tool\" kernel -o image", "failed with status 3: one two");
}

TEST_F(ImageTool, AWriteThatFailsHalfwayLeavesTheEarlierFile) {
  write_file(at("image"), bytes_of("an earlier image"));
  const auto before = contents();
  // A limit on the size of files stands in for a full disk.
  const auto write_past_limit = [&] {
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    try {
      replace_file(at("image"), kernel);
    } catch (const std::system_error& error) {
      std::_Exit(error.code().value());
    }
  };
  EXPECT_EXIT(write_past_limit(), testing::ExitedWithCode(EFBIG), "");
  EXPECT_TRUE(contents() == before);

  expect_refusal("ulimit -f 10; \"$tool\" kernel -o image", "File too large");
}

TEST_F(ImageTool, NeverWritesIntoTheEarlierFile) {
  write_file(at("image"), bytes_of("an earlier image"));
  // The second hard link shares the old file's content, so writing in place would change it too.
  EXPECT_EQ(shell("ln image earlier && \"$tool\" kernel -o image").status, 0);
  EXPECT_EQ(read_file(at("earlier")), bytes_of("an earlier image"));
}

TEST_F(ImageTool, GivesTheSameBytesOnceInstalledAndUnderAwkwardNames) {
  // Naming the component leaves the manifest of a real installation alone.
  const ProcessResult install = run_process({"cmake", "--install", build_folder, "--prefix",
                                             at("installed"), "--component", "Unspecified"},
                                            build_folder);
  ASSERT_EQ(install.status, 0) << install.errors;
  // The name holds both quotes, a command substitution, a wildcard and a semicolon, and TMPDIR
  // lies under it as well, so a path passed unquoted through a shell would break.
  const ProcessResult result = shell(R"sh(set -e
      "$tool" kernel -o image
      name='a "b'"'"' $(c) *;'
      mkdir "$name"; cd "$name"; cp ../kernel "$name.bin"
      TMPDIR=$PWD ../installed/bin/kelvane-image "$name.bin" -o "$name.elf"
      cmp "$name.elf" ../image)sh");
  EXPECT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_TRUE(fs::is_empty(at("tmp")));

  const Bytes tool = read_file(at("installed/bin/kelvane-image"));
  EXPECT_TRUE(std::ranges::search(tool, bytes_of(build_folder.string())).empty());
}

TEST_F(ImageTool, WritesThroughALinkAndKeepsPermissions) {
  // The umask turns a new file's 666 into 640. It would also clear the last digit of 604, so
  // seeing 604 again shows that the existing mode was kept.
  const ProcessResult result = shell(R"sh(set -e
      ln -s target link; umask 027
      "$tool" kernel -o link >/dev/null; stat -c %a target; chmod 604 target
      "$tool" kernel -o link >/dev/null; stat -c %a target; readlink link)sh");
  EXPECT_EQ(result.output, "640\n604\ntarget\n") << result.errors;
}

}  // namespace
