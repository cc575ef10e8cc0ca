#pragma once
// A key that only tells its ROM id (a touch-memory serial number): READ ROM and SEARCH ROM.

#include "links/sim/SimulatedDevice.h"

namespace tkm::sim {

class PlainKey : public SimulatedDevice {
  public:
    explicit PlainKey(uint64_t romId) : SimulatedDevice(romId) {}

  protected:
    void onCommand(uint8_t command, Micros now) override;
};

} // namespace tkm::sim
