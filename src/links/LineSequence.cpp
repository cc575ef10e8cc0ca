/*
 * Records line operations as LineStep entries, and each call returns the entry's index. After
 * OneWireNetwork::run fills in the results, each getter looks the step up by index and kind. It
 * then passes the result through the same checker the single operation uses, so an unmade or
 * failed step raises that operation's error.
 */
#include "links/LineSequence.h"

#include "links/OneWireNetwork.h"

namespace tkm {

LineSequence::Step LineSequence::add(LineStep step) {
    // A step not yet run reads NotMade.
    step.result = NotMade;
    steps_.push_back(step);
    // This index is the handle every getter takes.
    return steps_.size() - 1;
}

const LineStep& LineSequence::at(Step step, LineStep::Kind kind) const {
    // A wrong index, or a step of another kind, fails the require named by TmexModule.
    require(step < steps_.size() && steps_[step].kind == kind, TmexModule);
    return steps_[step];
}

LineSequence::Step LineSequence::reset() {
    return add({LineStep::Kind::Reset});
}

LineSequence::Step LineSequence::byte(uint8_t value) {
    LineStep step{LineStep::Kind::Byte};
    step.value = value;
    return add(step);
}

LineSequence::Step LineSequence::block(uint8_t* data, int length) {
    LineStep step{LineStep::Kind::Block};
    step.data = data;
    // Checked when added, so a bad length raises RangeError before anything goes to the adapter.
    step.length = blockLength(length);
    return add(step);
}

LineSequence::Step LineSequence::level(uint8_t level, int16_t primed) {
    LineStep step{LineStep::Kind::Level};
    // Only the low seven bits are kept, as OneWireNetwork::setLevel does.
    step.value = static_cast<int16_t>(level & 0x7F);
    step.primed = primed;
    return add(step);
}

LineSequence::Step LineSequence::speed(LineSpeed speed) {
    LineStep step{LineStep::Kind::Speed};
    step.value = static_cast<int16_t>(speed);
    return add(step);
}

bool LineSequence::presence(Step step) const {
    return presenceOf(at(step, LineStep::Kind::Reset).result);
}

uint8_t LineSequence::byteRead(Step step) const {
    return byteReadOf(at(step, LineStep::Kind::Byte).result);
}

void LineSequence::byteWritten(Step step) const {
    const LineStep& made = at(step, LineStep::Kind::Byte);
    byteWrittenOf(made.result, static_cast<uint8_t>(made.value));
}

int LineSequence::exchanged(Step step, const char* label) const {
    const LineStep& made = at(step, LineStep::Kind::Block);
    return blockOf(made.result, made.length, label);
}

void LineSequence::levelSet(Step step) const {
    const LineStep& made = at(step, LineStep::Kind::Level);
    levelSetOf(made.result, made.value, made.primed);
}

LineSpeed LineSequence::speedSet(Step step) const {
    return speedOf(at(step, LineStep::Kind::Speed).result, "SetupSpeed");
}

} // namespace tkm
