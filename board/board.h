// An emulated AR7XXX board: a 24Kc processor, RAM, the UART and the boot firmware. It is stricter
// than the hardware: what a real board might let pass ends a run here as a fault.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "image/bytes.h"
#include "image/executable.h"

enum class Ending { arrived, halted, fault, out_of_budget };

struct Outcome {
  Ending ending;
  uint32_t address;    // where the processor stands; for a stray access, what it reached for
  std::string detail;  // what the fault was
};

// "halted at 0x81800420"
std::ostream& operator<<(std::ostream& stream, const Outcome& outcome);

struct Access {
  bool is_write;
  uint32_t address;
  uint32_t size;
  uint32_t value;  // of a write
};

class Board {
 public:
  // The board has its own figures and not the loader's, so that it catches a wrong one there.
  static constexpr uint32_t ram_address = 0x80000000;
  static constexpr uint32_t ram_size = 64 << 20;
  static constexpr uint32_t kernel_entry = 0x80060000;
  static constexpr uint8_t dirt = 0xEE;  // all RAM at power-on; as code, no 24Kc instruction
  static constexpr std::array<uint32_t, 4> boot_arguments{0x11111111, 0x22222222, 0x33333333,
                                                          0x44444444};

  // The largest kernel that does not compress takes about 3.6 billion instructions to boot.
  static constexpr uint64_t default_budget = 5'000'000'000;

  Board();
  Board(const Board&) = delete;

  // The firmware's work: places the file's segment, or throws, and stands ready to enter it.
  void load(const Executable& file);

  // Runs until a jump arrives at `goal`, or until it cannot go on.
  Outcome run(std::optional<uint32_t> goal, uint64_t budget = default_budget);

  // Runs until the kernel is entered.
  Outcome boot() { return run(kernel_entry); }

  // Calls a routine on the present stack, and arrives when it returns.
  Outcome call(uint32_t routine, std::span<const uint32_t> arguments);

  void jump(uint32_t address) { pc_ = address; }
  uint32_t reg(int unicorn_register) const;
  void set_reg(int unicorn_register, uint32_t value);
  std::span<uint8_t> memory(uint32_t address, size_t size);
  void place(uint32_t address, ByteView bytes);
  uint32_t word(uint32_t address);
  void set_word(uint32_t address, uint32_t value);

  uint64_t instructions() const { return instructions_; }
  const std::string& serial() const { return serial_; }

  // How many reads of its status find the transmitter busy, from now and after each character.
  void set_uart_delay(uint32_t polls) { busy_polls_ = uart_delay_ = polls; }

  // Each is called before the thing happens. on_instruction must be set before the first run.
  std::function<void(uint32_t address, uint32_t instruction)> on_instruction;
  std::function<void(const Access&)> on_access;
  std::function<void(char)> on_serial;

 private:
  template <auto handler>
  void hook(int event);

  void enter_block(uint64_t address, uint32_t size);
  void enter_instruction(uint64_t address, uint32_t size);
  void access(uc_mem_type type, uint64_t address, int size, int64_t value);
  bool access_unmapped(uc_mem_type type, uint64_t address, int size, int64_t value);
  void exception(uint32_t number);
  uint32_t read_uart_status();
  void transmit(char character);
  void stop(Ending ending, uint32_t address, std::string detail = "");

  Bytes ram_;
  std::unique_ptr<uc_engine, decltype(&uc_close)> cpu_{nullptr, uc_close};
  bool is_tracing_ = false;
  uint32_t pc_ = 0;
  uint64_t instructions_ = 0;

  std::string serial_;
  uint32_t uart_delay_ = 1;
  uint32_t busy_polls_ = 1;
  bool has_shown_ready_ = false;  // since the last character

  // Of the present run.
  std::optional<uint32_t> goal_;
  uint64_t first_instruction_ = 0;
  uint64_t budget_ = 0;
  uint32_t block_end_ = 0;
  std::optional<Outcome> outcome_;
};
