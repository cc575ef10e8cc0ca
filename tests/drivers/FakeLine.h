#pragma once
// A line for driver tests that need no device models: resets answer as told, written bytes
// are recorded (with the speed they went at) and come back unchanged, and read slots (0xFF)
// return a counting pattern.

#include "links/sim/OneWireLine.h"

#include <chrono>
#include <string>
#include <vector>

namespace tkm::test {

class FakeLine : public sim::OneWireLine {
  public:
    sim::LineReset resetAnswer = sim::LineReset::Presence;
    std::vector<uint8_t> written;     // every byte the master put on the line
    std::vector<LineSpeed> writtenAt; // the speed of each
    std::vector<std::string> events;  // resets at overdrive show as "overdrive reset"
    LineSpeed speed = LineSpeed::Standard;
    uint8_t nextRead = 0;

    void setSpeed(LineSpeed to) override { speed = to; }
    sim::LineReset reset() override {
        events.push_back(speed == LineSpeed::Overdrive ? "overdrive reset" : "reset");
        return resetAnswer;
    }
    bool touchBit(bool bit) override {
        bits_.push_back(bit);
        if (bits_.size() == 8) {
            uint8_t byte = 0;
            for (int i = 0; i < 8; ++i)
                byte = static_cast<uint8_t>(byte | (bits_[i] ? 1 : 0) << i);
            bits_.clear();
            record(byte);
        }
        return bit;
    }
    uint8_t touchByte(uint8_t byte) override { return record(byte); }
    void setStrongPullUp(bool on) override { events.push_back(on ? "pullup on" : "pullup off"); }
    void wait(std::chrono::microseconds duration) override {
        held += duration;
        events.push_back("wait");
    }

    std::chrono::microseconds held{0};

  private:
    uint8_t record(uint8_t byte) {
        written.push_back(byte);
        writtenAt.push_back(speed);
        return byte == 0xFF ? nextRead++ : byte;
    }

    std::vector<bool> bits_;
};

} // namespace tkm::test
