/*
 * Polls the reader once and turns the answer into the status text. It resets the line, exchanges a
 * twelve-byte READ ROM frame, prints the id in hex and then appends marks for a failed CRC or a
 * bad echo; any session error becomes text through pollErrorText.
 */
#include "links/KeyPolling.h"

#include <algorithm>
#include <cstdio>

namespace tkm {

namespace {

constexpr uint8_t ReadRomCommand = 0x33;
// Command byte, eight id bytes, then three more read slots.
constexpr int FrameLength = 12;

} // namespace

std::string pollErrorText(const std::string& message) {
    return message == ShortedNetworkError ? ShortedLineText : message;
}

std::string pollReader(OneWireNetwork& network) {
    try {
        if (!network.reset())
            return NoKeyText;
        uint8_t frame[FrameLength];
        // 0xFF makes each slot a read, so a single clean answer leaves bytes 10 and 11 at 0xFF.
        std::fill(std::begin(frame), std::end(frame), 0xFF);
        frame[0] = ReadRomCommand;
        // A short exchange is shown as a shorted line, not raised.
        if (network.readBlock(frame, FrameLength) != FrameLength)
            return ShortedLineText;
        std::string text;
        char hex[3];
        // Bytes 8 down to 1 put the CRC byte first and the family code last.
        for (int i = 8; i >= 1; --i) {
            std::snprintf(hex, sizeof hex, "%02X", frame[i]);
            text += hex;
        }
        // frame + 1 is the eight id bytes, with the CRC last.
        if (!romCrcValid(frame + 1))
            text += " плохой";
        // Byte 9 is the first slot after the id and is not looked at.
        if (frame[11] != 0xFF || frame[10] != 0xFF || frame[0] != ReadRomCommand)
            text += " !!!";
        return text;
    } catch (const AppError& error) {
        return pollErrorText(error.what());
    }
}

} // namespace tkm
