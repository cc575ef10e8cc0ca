#pragma once
// Transfers at overdrive with a way back: when the reader allows overdrive and one device
// answers at standard speed, that device is switched to overdrive (OVERDRIVE MATCH ROM) and
// the transfer runs there. A transfer that fails at overdrive is repeated from the start at
// standard speed, once, so a reader or a probe that cannot keep overdrive timing still works;
// a standard-speed reset brings the device back. When the device is gone afterwards (or
// another one lies there), the error the transfer met stands, as it would at standard speed.

#include "links/OneWireNetwork.h"

#include <functional>

namespace tkm {

// Runs `transfer` as described; it does its work at whatever speed the session is at.
void runAtBestSpeed(OneWireNetwork& network, const std::function<void()>& transfer);

} // namespace tkm
