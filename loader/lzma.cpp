#include "loader/lzma.h"

#include "loader/lzma_model.h"
#include "loader/range_decoder.h"

namespace lzma {
namespace {

// Makes GCC keep the cell's address; given table[state][phase], it works that out twice.
Cell& by_phase(Cell* row, uint32_t phase) { return row[phase]; }

// The symbol loop: reads each symbol from the range decoder, and writes what it stands for.
class Decoder {
 public:
  Decoder(Properties properties, Cell* workspace, RangeDecoder input, uint8_t* output, size_t size)
      : input_(input),
        model_(*reinterpret_cast<Model*>(workspace)),
        literal_trees_(workspace + fixed_cells),
        phase_mask_((1 << properties.pb) - 1),
        context_shift_(8 - properties.lc),
        context_mask_((1 << (properties.lc + properties.lp)) - 1),
        begin_(output),
        end_(output + size),
        next_(output) {}

  Result run() {
    while (next_ != end_) {
      const uint32_t phase = position() & phase_mask_;
      if (!input_.bit(by_phase(model_.is_copy[state_], phase))) {
        const uint32_t literal = read_literal();
        if (input_.starved()) return Result::data_error;
        *next_++ = previous_ = literal;
        state_ = after_literal[state_];
      } else {
        const uint32_t length = read_copy(phase);
        if (input_.starved()) return Result::data_error;
        // The end marker is the largest distance, so one test finds it and a damaged one alike.
        if (latest_ >= position()) {
          if (latest_ == end_marker) break;
          return Result::data_error;
        }
        copy(length);
      }
    }
    return input_.can_close() ? Result::success : Result::data_error;
  }

 private:
  size_t position() const { return next_ - begin_; }
  const uint8_t* copy_source() const { return next_ - latest_ - 1; }

  uint32_t read_literal() {
    const uint32_t context = (position() << 8 | previous_) >> context_shift_ & context_mask_;
    Cell* const tree = literal_trees_ + context * cells_per_literal_context;

    // The prediction counts until it is wrong for the first time. Once the loop is unrolled, the
    // compiler turns this flag into jumps.
    bool predicting = !follows_literal(state_);
    const uint32_t prediction = predicting ? *copy_source() : 0;

    Cell* node = tree;
#pragma GCC unroll 8
    for (int i = 7; i >= 0; --i) {
      const uint32_t weight = 1 << i;
      if (!predicting) {
        input_.descend(node, weight);
      } else if (prediction & weight) {
        predicting = input_.descend(node, weight, predicted_one);
      } else {
        predicting = !input_.descend(node, weight, predicted_zero);
      }
    }
    return node - tree;
  }

  // Gives the copy's length, and leaves its distance in latest_.
  uint32_t read_copy(uint32_t phase) {
    const bool is_repeat = input_.bit(model_.is_repeat[state_]);
    if (is_repeat) {
      if (input_.bit(model_.is_not_latest[state_])) {
        make_latest(take_older_distance());
      } else if (!input_.bit(by_phase(model_.has_length[state_], phase))) {
        state_ = follows_literal(state_) ? literal_byte : copy_repeat;
        return 1;
      }
    }

    // One call for both kinds, since each call is nearly 2 KiB of code.
    const uint32_t length =
        read_length(is_repeat ? model_.repeat_length : model_.match_length, phase);
    if (is_repeat) {
      state_ = follows_literal(state_) ? literal_repeat : copy_repeat;
    } else {
      state_ = follows_literal(state_) ? literal_match : copy_match;
      fourth_ = third_;
      third_ = second_;
      make_latest(read_distance(length));
    }
    return shortest_length + length;
  }

  // Reads which of the three older distances is meant, and moves those before it down a place.
  uint32_t take_older_distance() {
    if (!input_.bit(model_.is_not_second[state_])) return second_;
    uint32_t chosen = third_;
    if (input_.bit(model_.is_not_third[state_])) {
      chosen = fourth_;
      fourth_ = third_;
    }
    third_ = second_;
    return chosen;
  }

  void make_latest(uint32_t distance) {
    second_ = latest_;
    latest_ = distance;
  }

  uint32_t read_length(LengthModel& model, uint32_t phase) {
    if (!input_.bit(model.is_not_short)) return input_.high_bit_first<3>(model.short_length[phase]);
    if (!input_.bit(model.is_long)) return 8 + input_.high_bit_first<3>(model.medium_length[phase]);
    return 16 + input_.high_bit_first<8>(model.long_length);
  }

  uint32_t read_distance(uint32_t length) {
    const uint32_t tree = length < slot_tree_count ? length : slot_tree_count - 1;
    const uint32_t slot = input_.high_bit_first<6>(model_.slot[tree]);
    if (slot < first_near_slot) return slot;

    const int bits = slot / 2 - 1;
    const uint32_t base = (2 | (slot & 1)) << bits;
    if (slot < first_far_slot) {
      return base + input_.low_bit_first(model_.near_bits + (base - slot), bits);
    }
    const uint32_t middle = input_.direct_bits(bits - far_low_bits) << far_low_bits;
    return base + middle + input_.low_bit_first(model_.far_bits, far_low_bits);
  }

  // Byte by byte, since a copy may read what it has just written; but in groups, which share the
  // pointer steps and the test.
  void copy(size_t length) {
    const size_t room = end_ - next_;
    if (length > room) length = room;
    uint8_t* const stop = next_ + length;
    const uint8_t* source = copy_source();
    const auto copy_group = [&](int size) {
#pragma GCC unroll 4
      for (int i = 0; i < size; ++i) *next_++ = *source++;
    };
    if (length & 1) copy_group(1);
    if (length & 2) copy_group(2);
    while (next_ != stop) copy_group(4);
    previous_ = next_[-1];
  }

  RangeDecoder input_;
  Model& model_;
  Cell* const literal_trees_;
  const uint32_t phase_mask_;
  const int context_shift_;
  const uint32_t context_mask_;

  uint8_t* const begin_;
  uint8_t* const end_;
  uint8_t* next_;
  uint32_t previous_ = 0;  // the byte before next_

  uint32_t state_ = literals;
  uint32_t latest_ = 0, second_ = 0, third_ = 0, fourth_ = 0;  // recent distances, each less one
};

}  // namespace

// With every call inlined the Decoder needs no address, and its members can live in registers.
[[gnu::flatten]] Result decode(Properties properties, Cell* workspace, const uint8_t* input,
                               size_t input_size, uint8_t* output, size_t output_size) {
  const size_t cells = workspace_cells(properties);
  for (size_t i = 0; i < cells; ++i) workspace[i] = even_odds;

  if (input_size < RangeDecoder::start_size) return Result::data_error;
  return Decoder(properties, workspace, {input, input_size}, output, output_size).run();
}

}  // namespace lzma
