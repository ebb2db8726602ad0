#include "board/board.h"

#include <algorithm>
#include <stdexcept>

#include "image/text.h"

namespace {

constexpr uint32_t uart_address = 0xB8020000;
constexpr uint32_t uart_window = 0x1000;
constexpr uint32_t transmit_holding = uart_address + 0x00;
constexpr uint32_t line_status = uart_address + 0x14;
constexpr uint32_t transmit_holding_empty = 0x20;

constexpr uint32_t branch_to_itself = 0x1000FFFF;

// Below the kernel, in the firmware's own RAM.
constexpr uint32_t return_address = Board::ram_address + 0x1000;

constexpr const char* bad_fetch = "no instruction to fetch";

// Unicorn's numbers for exceptions.
constexpr uint32_t address_error_on_load = 12;
constexpr uint32_t coprocessor_unusable = 19;
constexpr uint32_t reserved_instruction = 20;
constexpr uint32_t tlb_miss_on_load = 26;

bool is_ram(uint32_t address) { return address - Board::ram_address < Board::ram_size; }

void check(uc_err error) {
  if (error != UC_ERR_OK) throw std::runtime_error(std::string("Unicorn: ") + uc_strerror(error));
}

// Makes a member function into a Unicorn callback.
template <auto handler, typename Result, typename... Arguments>
auto callback(Result (Board::*)(Arguments...)) {
  return +[](uc_engine*, Arguments... arguments, void* board) {
    return (static_cast<Board*>(board)->*handler)(arguments...);
  };
}

}  // namespace

std::ostream& operator<<(std::ostream& stream, const Outcome& outcome) {
  switch (outcome.ending) {
    case Ending::arrived:
      stream << "arrived";
      break;
    case Ending::halted:
      stream << "halted";
      break;
    case Ending::fault:
      stream << "fault: " << outcome.detail;
      break;
    case Ending::out_of_budget:
      stream << "out of instruction budget";
      break;
  }
  return stream << " at " << hex(outcome.address);
}

template <auto handler>
void Board::hook(int event) {
  uc_hook handle;
  void* const function = reinterpret_cast<void*>(callback<handler>(handler));
  check(uc_hook_add(cpu_.get(), &handle, event, function, this, 1, 0));  // 1 to 0: all addresses
}

Board::Board() : ram_(ram_size, dirt) {
  uc_engine* cpu;
  check(uc_open(UC_ARCH_MIPS, uc_mode(UC_MODE_MIPS32 | UC_MODE_BIG_ENDIAN), &cpu));
  cpu_.reset(cpu);
  check(uc_ctl_set_cpu_model(cpu, UC_CPU_MIPS32_24KC));
  check(uc_mem_map_ptr(cpu, ram_address, ram_size, UC_PROT_ALL, ram_.data()));

  // access() has already judged the address and the width by the time that these are called.
  const auto read = [](uc_engine*, uint64_t, unsigned, void* board) -> uint64_t {
    return static_cast<Board*>(board)->read_uart_status();
  };
  const auto write = [](uc_engine*, uint64_t, unsigned, uint64_t value, void* board) {
    static_cast<Board*>(board)->transmit(static_cast<char>(value));
  };
  check(uc_mmio_map(cpu, uart_address, uart_window, read, this, write, this));

  hook<&Board::enter_block>(UC_HOOK_BLOCK);
  hook<&Board::access>(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE);
  hook<&Board::access_unmapped>(UC_HOOK_MEM_INVALID);
  hook<&Board::exception>(UC_HOOK_INTR);
}

void Board::load(const Executable& file) {
  place(file.segment_address(), file.segment());
  for (int i = 0; const uint32_t argument : boot_arguments) set_reg(UC_MIPS_REG_A0 + i++, argument);
  jump(file.entry());
}

Outcome Board::run(std::optional<uint32_t> goal, uint64_t budget) {
  // Only on demand, since a call for each instruction is slow.
  if (on_instruction && !is_tracing_) {
    hook<&Board::enter_instruction>(UC_HOOK_CODE);
    is_tracing_ = true;
  }
  goal_ = goal;
  first_instruction_ = instructions_;
  budget_ = budget;
  outcome_.reset();
  if (!is_ram(pc_) || pc_ % 4 != 0) return {Ending::fault, pc_, bad_fetch};

  constexpr uint32_t nowhere = 0xFFFFFFFF;
  const uc_err error = uc_emu_start(cpu_.get(), pc_, nowhere, 0, 0);
  // Unicorn returns of its own accord at a `wait`, which no interrupt will ever end.
  if (error == UC_ERR_OK) stop(Ending::halted, block_end_ - 4);
  stop(Ending::fault, block_end_ - 4, uc_strerror(error));
  pc_ = outcome_->address;
  return *outcome_;
}

Outcome Board::call(uint32_t routine, std::span<const uint32_t> arguments) {
  // The o32 convention: four words in registers, and the rest on the stack above their homes.
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i < 4) {
      set_reg(UC_MIPS_REG_A0 + i, arguments[i]);
    } else {
      set_word(reg(UC_MIPS_REG_SP) + 4 * i, arguments[i]);
    }
  }
  set_reg(UC_MIPS_REG_RA, return_address);
  jump(routine);
  return run(return_address);
}

uint32_t Board::reg(int unicorn_register) const {
  uint32_t value;
  check(uc_reg_read(cpu_.get(), unicorn_register, &value));
  return value;
}

void Board::set_reg(int unicorn_register, uint32_t value) {
  check(uc_reg_write(cpu_.get(), unicorn_register, &value));
}

std::span<uint8_t> Board::memory(uint32_t address, size_t size) {
  if (!is_ram(address) || size > ram_address + ram_size - address) {
    throw std::runtime_error(with_commas(size) + " bytes at " + hex(address) + " are not all RAM");
  }
  return std::span(ram_).subspan(address - ram_address, size);
}

void Board::place(uint32_t address, ByteView bytes) {
  std::ranges::copy(bytes, memory(address, bytes.size()).begin());
}

uint32_t Board::word(uint32_t address) {
  const auto bytes = memory(address, 4);
  return bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

void Board::set_word(uint32_t address, uint32_t value) {
  for (int shift = 32; uint8_t & byte : memory(address, 4)) byte = value >> (shift -= 8);
}

// A block is a run of instructions that ends at the first jump, so this sees every jump's target.
void Board::enter_block(uint64_t address, uint32_t size) {
  if (outcome_) return;
  const uint64_t spent = instructions_ - first_instruction_;
  if (address == goal_ && spent > 0) return stop(Ending::arrived, address);
  if (!is_ram(address)) return stop(Ending::fault, address, bad_fetch);
  if (size <= 8 && word(address & ~3) == branch_to_itself) return stop(Ending::halted, address);
  if (spent >= budget_) return stop(Ending::out_of_budget, address);
  instructions_ += (size + 3) / 4;  // rounded up, so that a MIPS16 loop spends its budget too
  block_end_ = address + size;
}

void Board::enter_instruction(uint64_t address, uint32_t) {
  if (!outcome_ && on_instruction) on_instruction(address, word(address));
}

void Board::access(uc_mem_type type, uint64_t address, int size, int64_t value) {
  if (outcome_) return;
  const bool is_write = type == UC_MEM_WRITE;
  if (on_access) on_access({is_write, uint32_t(address), uint32_t(size), uint32_t(value)});

  if (is_ram(address)) {
    if (address & (size - 1)) stop(Ending::fault, address, "unaligned access");
  } else if (address - uart_address >= uart_window) {
    stop(Ending::fault, address, is_write ? "write outside RAM" : "read outside RAM");
  } else if (size != 4) {
    stop(Ending::fault, address, "UART access of the wrong width");
  } else if (address != (is_write ? transmit_holding : line_status)) {
    stop(Ending::fault, address, "access to the wrong UART register");
  } else if (is_write && !has_shown_ready_) {
    stop(Ending::fault, address, "write to the busy UART");
  }
}

bool Board::access_unmapped(uc_mem_type type, uint64_t address, int size, int64_t value) {
  if (type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT) {
    enter_block(address, size);
  } else {
    access(type == UC_MEM_WRITE_UNMAPPED ? UC_MEM_WRITE : UC_MEM_READ, address, size, value);
  }
  return false;
}

// Unicorn has lost the program counter by now, so this works from the last block.
void Board::exception(uint32_t number) {
  const uint32_t last = block_end_ - 4;
  // A block ends at an instruction that cannot be translated.
  if (number == reserved_instruction || number == coprocessor_unusable) {
    return stop(Ending::fault, last, "unknown instruction");
  }
  // access() has seen any load of data, so this is a fetch. Only a jump through a register gets
  // out of kseg0 or off a word boundary.
  if ((number == address_error_on_load || number == tlb_miss_on_load) && is_ram(last - 4)) {
    const uint32_t source_register = word(last - 4) >> 21 & 31;
    return stop(Ending::fault, reg(UC_MIPS_REG_0 + source_register), bad_fetch);
  }
  stop(Ending::fault, last, "processor exception before or");
}

// While busy it shows every other bit, to catch a driver that tests the wrong one.
uint32_t Board::read_uart_status() {
  has_shown_ready_ = busy_polls_ == 0;
  if (has_shown_ready_) return transmit_holding_empty;
  --busy_polls_;
  return ~transmit_holding_empty;
}

void Board::transmit(char character) {
  if (outcome_) return;
  if (on_serial) on_serial(character);
  serial_ += character;
  busy_polls_ = uart_delay_;
  has_shown_ready_ = false;
}

// The first ending counts: the processor may run on a little before it stops.
void Board::stop(Ending ending, uint32_t address, std::string detail) {
  if (outcome_) return;
  outcome_ = {ending, address, std::move(detail)};
  uc_emu_stop(cpu_.get());
}
