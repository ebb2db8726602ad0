// The console's routines, called where they stand in a real image.
#include "tests/support.h"

namespace {

using namespace std::string_literals;

// Calls routines directly and compares what they add to the serial output. Each test gets a
// fixture of its own, so the texts placed in RAM need no freeing.
class Console : public testing::Test {
 protected:
  void SetUp() override { rig.start(); }

  // Puts a text in the board's RAM, and gives its address.
  uint32_t text(const std::string& content) {
    const uint32_t address = free_;
    // The appended NUL ends the text for routines that look for one; NULs inside the content are
    // kept.
    rig.board.place(address, bytes_of(content + '\0'));
    free_ += content.size() + 1;
    return address;
  }

  // The board's serial text keeps growing, so the part from before the call is cut off. A routine
  // that should not return needs `Ending::halted`.
  std::string output_of(const char* routine, const std::vector<uint32_t>& arguments,
                        Ending ending = Ending::arrived) {
    const size_t before = rig.board.serial().size();
    EXPECT_EQ(rig.call(routine, arguments), ending);
    return rig.board.serial().substr(before);
  }

  struct Print {
    std::string format;
    std::vector<uint32_t> words;
    std::string output;
  };

  void expect_prints(const std::vector<Print>& cases, Ending ending = Ending::arrived) {
    // Copies each case, because the format's address is put in front of the words as the first
    // argument.
    for (auto [format, words, output] : cases) {
      SCOPED_TRACE(format);
      words.insert(words.begin(), text(format));
      EXPECT_EQ(output_of("console_printf", words, ending), output);
    }
  }

  Rig rig;

 private:
  uint32_t free_ = 0x82000000;
};

// Wraps modulo 2^32, so minus(5) is 0xFFFFFFFB, the word of a signed -5.
constexpr uint32_t minus(uint32_t magnitude) { return -magnitude; }

// The carriage return follows each newline, even where one already stands before it. A NUL is
// dropped if it is the whole text, and sent if it is part of a longer one. The `s` suffix keeps
// such NULs in the literals.
TEST_F(Console, WriteAddsCarriageReturnsAndDropsALoneNul) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\n\nb", "a\n\r\n\rb"}, {"\r\n", "\r\n\r"}, {"x", "x"}, {"\0"s, ""},
      {"\0x"s, "\0x"s},         {"x\0"s, "x\0"s},
  };
  for (const auto& [input, output] : cases) {
    // 0xBAD shows that the first argument is ignored. Below it stands for the text's address,
    // where a length of 0 or -1 must prevent a read that would be a fault.
    EXPECT_EQ(output_of("console_write", {0xBAD, text(input), uint32_t(input.size())}), output);
  }
  EXPECT_EQ(output_of("console_write", {0, 0xBAD, 0}), "");
  EXPECT_EQ(output_of("console_write", {0, 0xBAD, minus(1)}), "");
}

// The UART gets whole words, so 0xE9 arrives as 0xFFFFFFE9, while 0x7F stays as it is.
TEST_F(Console, WriteWidensEachByteWithItsSign) {
  std::vector<uint32_t> words;
  rig.board.on_access = [&](const Access& access) {
    if (access.address == 0xB8020000) words.push_back(access.value);
  };
  output_of("console_write", {0, text("\xE9\x7F"), 2});
  EXPECT_THAT(words, testing::ElementsAre(0xFFFFFFE9, 0x7F));
}

// Zeros go between sign and digits, other padding before the sign: 42 in width 6 gives "-00042" or
// "***-42". Left adjustment pads with spaces even if zeros are asked for. A width with its top bit
// set counts as none, any nonzero flag as set, and a base below 2 gives an empty field.
TEST_F(Console, FormatNumberWritesTheFieldAndNothingElse) {
  const struct {
    uint32_t value, base, negative, width, left_adjust, pad, upper_case;
    std::string field;
  } cases[] = {
      {0, 10, 0, 0, 0, ' ', 0, "0"},
      {42, 10, 1, 6, 0, '0', 0, "-00042"},
      {42, 10, 1, 6, 0, '*', 0, "***-42"},
      {42, 10, 1, 6, 1, '0', 0, "-42   "},
      {42, 10, 0, 6, 0, '0', 0, "000042"},
      {42, 10, 2, 3, 0, '0', 0, "-42"},
      {0, 10, 1, 4, 0, '0', 0, "-000"},
      {123456, 10, 1, 3, 0, '0', 0, "-123456"},
      {7, 10, 1, 0x80000000, 0, '0', 0, "-7"},
      {7, 10, 0, minus(5), 1, ' ', 0, "7"},
      {0xDEADBEEF, 16, 0, 0, 0, ' ', 0, "deadbeef"},
      {35, 36, 0, 0, 0, ' ', 0x100, "Z"},
      {0xFFFFFFFF, 2, 1, 0, 0, ' ', 0, "-" + std::string(32, '1')},
      {5, 1, 1, 4, 0, ' ', 0, ""},
      {5, 0, 0, 0, 0, ' ', 0, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.field);
    // The field is written one byte into a row of '#', so a write before it or a NUL behind it
    // would show. The longest case takes 33 characters.
    const uint32_t buffer = text(std::string(40, '#')) + 1;
    output_of("format_number", {buffer, test.value, test.base, test.negative, test.width,
                                test.left_adjust, test.pad, test.upper_case});
    EXPECT_EQ(rig.result(), test.field.size());
    EXPECT_TRUE(holds(rig.board, buffer - 1, bytes_of("#" + test.field + "#")));
  }
}

// `%c` uses the low byte, so 0x141 prints as 'A'. A NUL from `%c` alone is a text of length one,
// which console_write drops; with width 2 a space goes along and both are sent. Zero padding
// applies to numbers, not to characters or strings.
TEST_F(Console, PrintfConvertsEachLetter) {
  const uint32_t ab = text("ab");
  expect_prints({
      {"", {}, ""},
      {"%b %o %O", {5, 8, 9}, "101 10 11"},
      {"%u %U", {0xFFFFFFFF, 0x80000000}, "4294967295 2147483648"},
      {"%d %D %d", {42, minus(42), 0x80000000}, "42 -42 -2147483648"},
      {"%x %X %08x", {0xFEDCBA98, 0xFEDCBA98, 0x1F}, "fedcba98 FEDCBA98 0000001f"},
      {"%5d|%05d|%-05d|", {minus(42), minus(42), minus(42)}, "  -42|-0042|-42  |"},
      {"%c|%3c|%-3c|%03c|", {0x141, 'A', 'A', 'A'}, "A|  A|A  |  A|"},
      {"x%cy%2cz", {0, 0}, "xy \0z"s},
      {"%s|%5s|%-5s|%05s|%1s|%s|", {ab, ab, ab, ab, ab, text("")}, "ab|   ab|ab   |   ab|ab||"},
  });
}

// An unknown letter prints itself and takes no argument. One `l` is accepted, before the width;
// elsewhere it counts as an unknown letter. A precision is skipped and cuts nothing off. Widths
// wrap at 2^32: 4294967301 acts as 5, and 4294967295 as -1, which pads nothing.
TEST_F(Console, PrintfReadsOddDirectivesByTheLetter) {
  const uint32_t abc = text("abc");
  expect_prints({
      {"%%|%5%|%z|%B|%d", {7}, "%|%|z|B|7"},
      {"%ld|%l5d|%08lx|%lld|%d", {1, 2, 3}, "1|    2|lx|ld|3"},
      {"%0-5d|%005d|", {5}, "-5d|00005|"},
      {"%.3d|%5.x|%5.2s|", {42, 255, abc}, "42|   ff|  abc|"},
      {"abc%", {}, "abc"},
      {"abc%l-08.", {}, "abc"},
      {"%4294967301d|", {42}, "   42|"},
      {"%4294967295d|%4294967295s|", {42, abc}, "42|abc|"},
      {"%4294967295c|%-2147483648c|", {'A', 'B'}, "A|B|"},
      {"%999z", {}, "z"},
  });
}

// The limit holds for each stretch of plain text and each converted field, not for the whole
// output: the first case prints 513 characters.
TEST_F(Console, PrintfTakes256CharactersAtOnceAndStopsAtMore) {
  const std::string longest(256, 'a'), spaces(255, ' ');
  expect_prints({
      {longest + "%d" + longest, {5}, longest + "5" + longest},
      {"%256d", {1}, spaces + "1"},
      {"%-256c", {'A'}, "A" + spaces},
      {"%s", {text(longest)}, longest},
  });
  const std::string fatal = "fatal error in lp_Print!";
  // Pieces before the oversized one are already out when the message comes, hence the "5" and the
  // "x" in front. The routine then halts instead of returning.
  expect_prints(
      {
          {"%d" + longest + "a", {5}, "5" + fatal},
          {"x%257d", {1}, "x" + fatal},
          {"%-257c", {'A'}, fatal},
          {"%257s", {text("a")}, fatal},
          {"%5s", {text(longest + "a")}, fatal},
      },
      Ending::halted);
}

}  // namespace
