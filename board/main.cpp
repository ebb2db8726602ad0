// kelvane-board: boots an image file on the emulated board and shows its serial output.
#include <iostream>
#include <string_view>

#include "board/board.h"
#include "image/files.h"
#include "image/text.h"

namespace {

constexpr std::string_view usage = "usage: kelvane-board IMAGE\n";

// Enough for a small kernel to say hello. A real one soon reaches for hardware that is not here.
constexpr uint64_t kernel_budget = 100'000'000;

void load_image(Board& board, const std::string& path) {
  Bytes file = read_file(path, Board::ram_size);
  try {
    board.load(Executable(std::move(file)));
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(path + " is no image file: " + error.what());
  }
}

bool boot(const std::string& path) {
  Board board;
  load_image(board, path);
  board.on_serial = [](char character) { std::cout << character << std::flush; };

  Outcome outcome = board.boot();
  const bool entered = outcome.ending == Ending::arrived;
  const std::string instructions = with_commas(board.instructions());
  if (entered) outcome = board.run(std::nullopt, kernel_budget);

  if (!board.serial().empty() && !board.serial().ends_with('\n')) std::cout << '\n';
  std::cout << "kelvane-board: kernel " << (entered ? "entered" : "not entered") << " after "
            << instructions << " instructions; " << (entered ? "then " : "") << outcome << '\n';
  return entered;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << usage;
    return 1;
  }
  const std::string argument = argv[1];
  if (argument == "--help" || argument == "-h") {
    std::cout << usage;
    return 0;
  }
  try {
    return boot(argument) ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "kelvane-board: " << error.what() << '\n';
    return 1;
  }
}
