#pragma once
// Result codes the adapter drivers give back through the driver calls.

#include <cstdint>

namespace tkm::driver_code {

constexpr int16_t NotInitialized = -1;    // setup has not succeeded on this session
constexpr int16_t NoSuchNetwork = -2;     // no such port, or its device file is missing
constexpr int16_t NotSupported = -3;      // the adapter cannot do what was asked
constexpr int16_t PacketError = -4;       // the adapter answered out of step
constexpr int16_t BlockTooLong = -8;      // a block outside 1..1023 bytes
constexpr int16_t AdapterFailure = -12;   // the adapter stopped answering or went away
constexpr int16_t SessionNotValid = -200; // an unknown or ended session handle

constexpr int16_t SetupFailed = 0;
constexpr int16_t SetupReady = 1;
constexpr int16_t ResetNoPresence = 0;
constexpr int16_t ResetPresence = 1;
constexpr int16_t ResetAlarmingPresence = 2;
constexpr int16_t ResetShorted = 3;

constexpr int16_t MaxBlockLength = 1023;

} // namespace tkm::driver_code
