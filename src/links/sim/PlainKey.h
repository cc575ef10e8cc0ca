#pragma once
// A key that only tells its ROM id (a touch-memory serial number): READ ROM and SEARCH ROM.
// It has no overdrive: after an overdrive ROM command it stops listening until a reset.

#include "links/sim/SimulatedDevice.h"

namespace tkm::sim {

class PlainKey : public SimulatedDevice {
  public:
    explicit PlainKey(uint64_t romId) : SimulatedDevice(romId) { setOverdriveCapable(false); }

  protected:
    void onCommand(uint8_t command, Micros now) override;
};

} // namespace tkm::sim
