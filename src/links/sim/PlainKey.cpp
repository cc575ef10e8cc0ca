#include "links/sim/PlainKey.h"

namespace tkm::sim {

void PlainKey::onCommand(uint8_t, Micros) {
    idle();
}

} // namespace tkm::sim
