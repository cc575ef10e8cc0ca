#pragma once
// A run of line operations fixed in advance, none waiting for the answer of another: a reset
// with the frame that follows it, a scratchpad write with its read-back. The session hands the
// whole run to the adapter at once (OneWireNetwork::run), so an adapter behind a slow serial
// converter pays its turn-around once; afterwards each answer is checked here, in the order
// the steps were added, and raises exactly what the single operation would have raised.
//
//   LineSequence sequence;
//   const auto present = sequence.reset();
//   const auto frame = sequence.block(bytes, 12);
//   network.run(sequence);
//   if (!sequence.presence(present)) ...
//   sequence.exchanged(frame, ReadBlockLabel);

#include "links/OneWireDriver.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tkm {

class LineSequence {
  public:
    using Step = std::size_t;
    // The result of a step the run has not made (yet).
    static constexpr int16_t NotMade = INT16_MIN;

    Step reset();
    // One byte; to read, send 0xFF.
    Step byte(uint8_t value);
    // `length` bytes at `data`, exchanged in place: the buffer must outlive the run. Raises
    // RangeError for a length outside 1..MaxBlockLength.
    Step block(uint8_t* data, int length);
    // The strong pull-up, as OneWireNetwork::setLevel.
    Step level(uint8_t level, int16_t primed);
    Step speed(LineSpeed speed);

    // The answers, once the sequence has run; each raises what the single operation raises.
    bool presence(Step step) const;
    uint8_t byteRead(Step step) const;
    void byteWritten(Step step) const;
    // The count exchanged; `label` names the block in the texts of unknown driver codes.
    int exchanged(Step step, const char* label) const;
    void levelSet(Step step) const;
    LineSpeed speedSet(Step step) const;

    std::span<LineStep> steps() { return steps_; }

  private:
    Step add(LineStep step);
    const LineStep& at(Step step, LineStep::Kind kind) const;

    std::vector<LineStep> steps_;
};

} // namespace tkm
