#pragma once
// The reader ports the main window offers, in the order of its port list: "Выкл." (no
// session), then "USB0".."USB15" (USB adapters) and "COM0".."COM15" (serial adapters).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tkm {

struct ReaderPort {
    uint8_t number = 0;
    uint8_t type = 0;
    friend bool operator==(const ReaderPort&, const ReaderPort&) = default;
};

constexpr int ReaderPortListSize = 33;
// Every session on a reader port is opened with this option.
constexpr uint8_t ReaderSessionOption = 3;

// The 33 texts of the port list.
const std::vector<std::string>& readerPortList();
// The port behind list item `index`: nothing for item 0 ("Выкл.") and for any index outside
// the list (the caller decides whether that is a fault).
std::optional<ReaderPort> readerPortAt(int index);
bool isReaderPortIndex(int index);

} // namespace tkm
