// kelvane-image: from a raw kernel image to the file that the board's boot firmware starts.
#include <CLI/CLI.hpp>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>

#include "image/files.h"
#include "image/pack.h"
#include "image/text.h"

namespace {

// The settings start at their defaults, and options overwrite them in place.
struct Request {
  std::string kernel;
  std::string image;
  EncoderSettings settings;
};

// Parsed here, because CLI11 would read "010" as 8 and "" as 0.
template <typename Number>
void add_setting(CLI::App& app, const std::string& name, const char* unit, Number& setting,
                 Number least, Number most, const std::string& help) {
  // The default in the help text is whatever the setting holds now, so this must run before
  // parsing changes it.
  const std::string range = std::to_string(least) + " to " + std::to_string(most);
  // Runs during app.parse, after add_setting has returned, hence the copies. Only the setting is
  // held by reference, so it must outlive the parse.
  const auto parse = [=, &setting](const std::string& text) {
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, setting);
    // from_chars stops at the first character that is no digit, so "8x" leaves stop short of end.
    // "-1" does parse for an int, and fails as less than the least. The exception is no
    // CLI::ParseError, so it goes past the handlers in parse_command_line straight to main.
    if (error != std::errc() || stop != end || setting < least || setting > most) {
      throw std::runtime_error(name + " is '" + text + "'; it must be a number from " + range);
    }
  };
  app.add_option_function<std::string>(
         name, parse, help + "\n(" + range + ", default " + std::to_string(setting) + ")")
      ->type_name(unit);
}

// Gives nothing if the user asked only for help.
std::optional<Request> parse_command_line(int argc, char** argv) {
  Request request;
  lzma::Properties& properties = request.settings.properties;
  constexpr lzma::Properties largest = lzma::largest_properties;

  CLI::App app("Packs a raw kernel image and the Kelvane loader into one bootable file.",
               "kelvane-image");
  app.add_option("KERNEL", request.kernel, "Raw kernel image, entered at its first byte")
      ->type_name("")
      ->required();
  app.add_option("-o,--output", request.image, "Image file to write")
      ->type_name("IMAGE")
      ->required();
  add_setting(app, "--lc", "N", properties.lc, 0, largest.lc,
              "Bits of the previous byte that predict a literal");
  add_setting(app, "--lp", "N", properties.lp, 0, largest.lp,
              "Bits of the position that predict a literal");
  add_setting(app, "--pb", "N", properties.pb, 0, largest.pb,
              "Bits of the position that predict a match");
  add_setting(app, "--dict-size", "BYTES", request.settings.dictionary_size,
              EncoderSettings::smallest_dictionary, EncoderSettings::largest_dictionary,
              "How far back a match may reach; costs the board no RAM");
  app.footer("The defaults suit MIPS code. A larger lc + lp needs more RAM on the board.");

  try {
    // CallForHelp is itself a ParseError, so its handler has to come first, or a call for help
    // would end as a failure.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    throw std::runtime_error(std::string(error.what()) + "; see --help");
  }
  return request;
}

void check_output(const Request& request) {
  std::error_code absent;
  // Compares the files and not their names, so a link to the kernel is found too. An image that
  // does not exist yet only sets the error code and gives false; a missing kernel is reported
  // later, when it is read.
  if (std::filesystem::equivalent(request.kernel, request.image, absent)) {
    throw std::runtime_error("cannot write " + request.image + ": it is the kernel file itself");
  }
  check_replaceable(request.image);
}

void print_summary(const PackedKernel& packed) {
  // The MIPS segment that maps physical memory from 0 up, so the difference is a count of bytes
  // from the start of RAM: an end at 0x80800000 needs 8,388,608.
  constexpr uint32_t kseg0 = 0x80000000;
  std::cout << "kernel      " << with_commas(packed.kernel.size()) << " bytes\n"
            << "image       " << with_commas(packed.image_file.size()) << " bytes\n"
            << "RAM needed  " << with_commas(packed.workspace_end - kseg0) << " bytes (up to "
            << hex(packed.workspace_end) << ")\n";
}

void build_image(const Request& request) {
  // Checked before the slow packing, so that a bad output path fails at once. The summary comes
  // last and so appears only once the image is in place.
  check_output(request);
  const PackedKernel packed = pack_kernel(request.kernel, request.settings);
  replace_file(request.image, packed.image_file);
  print_summary(packed);
}

}  // namespace

int main(int argc, char** argv) {
  // Both settings must come before the linker is started. It inherits the ignored SIGXFSZ, and
  // waitpid would fail with ECHILD if SIGCHLD were ignored.
  std::signal(SIGXFSZ, SIG_IGN);  // a file size limit then fails a write, as a full disk does
  std::signal(SIGCHLD, SIG_DFL);  // if our parent ignored it, the linker's status would be lost
  try {
    if (const auto request = parse_command_line(argc, argv)) build_image(*request);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "kelvane-image: " << error.what() << '\n';
    return 1;
  }
}
