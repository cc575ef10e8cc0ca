/*
 * Maps the 33 items of the main window's port list to ports. Item 0 is off, items 1..16 are
 * USB0..USB15 and items 17..32 are COM0..COM15.
 */
#include "links/ReaderPorts.h"

#include "links/OneWireDriver.h"

namespace tkm {

namespace {

constexpr int FirstUsbItem = 1;
constexpr int FirstComItem = 17;
constexpr int PortsPerType = 16;

} // namespace

const std::vector<std::string>& readerPortList() {
    // Built once, on the first call, and shared afterwards.
    static const std::vector<std::string> list = [] {
        std::vector<std::string> items{"Выкл."};
        for (const char* prefix : {"USB", "COM"})
            for (int n = 0; n < PortsPerType; ++n)
                items.push_back(prefix + std::to_string(n));
        return items;
    }();
    return list;
}

bool isReaderPortIndex(int index) {
    return index >= 0 && index < ReaderPortListSize;
}

std::optional<ReaderPort> readerPortAt(int index) {
    // For example, index 5 gives USB port 4 and index 20 gives serial port 3; 0 and indexes
    // outside the list give nullopt.
    if (index >= FirstUsbItem && index < FirstComItem)
        return ReaderPort{uint8_t(index - FirstUsbItem), uint8_t(PortTypeUsb)};
    if (index >= FirstComItem && index < ReaderPortListSize)
        return ReaderPort{uint8_t(index - FirstComItem), uint8_t(PortTypeSerial)};
    return std::nullopt;
}

} // namespace tkm
