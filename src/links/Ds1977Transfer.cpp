#include "links/Ds1977Transfer.h"

#include "checksums/Checksums.h"

#include <algorithm>
#include <thread>

namespace tkm {

namespace {

constexpr uint8_t ReadRomCommand = 0x33;
constexpr uint8_t SkipRom = 0xCC;
constexpr uint8_t ReadMemory = 0x69;
constexpr uint8_t WriteScratchpad = 0x0F;
constexpr uint8_t ReadScratchpad = 0xAA;
constexpr uint8_t CopyScratchpad = 0x99;
constexpr int PageSize = 64;
constexpr uint8_t FullPageWritten = 0x3F;
constexpr uint8_t CopyDone = 0xAA;
constexpr int16_t AfterNextByte = 2;
constexpr int16_t Now = 0;
constexpr int Budget = 3;

void sleepFor(const SleepFor& sleep, std::chrono::microseconds duration) {
    if (sleep)
        sleep(duration);
    else
        std::this_thread::sleep_for(duration);
}

// The device sends its CRC-16 inverted, low byte first.
bool crcSound(uint8_t low, uint8_t high, uint16_t computed) {
    return ((low + 256 * high) ^ computed) == 0xFFFF;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One stage of the write: each attempt costs a unit of its budget; an attempt that fails is
// repeated while the budget lasts, and the last failure leaves the write.
template <typename Attempt> void runStage(int& budget, Attempt attempt) {
    for (;;) {
        --budget;
        try {
            attempt();
            return;
        } catch (const AppError&) {
            if (budget <= 0)
                throw;
        }
    }
}

class PageWriter {
  public:
    PageWriter(OneWireNetwork& network, const AccessPassword& password, const SleepFor& sleep)
        : network_(network), password_(password), sleep_(sleep) {}

    void write(const uint8_t* page, int address) {
        page_ = page;
        ta1_ = static_cast<uint8_t>(address % 256);
        ta2_ = static_cast<uint8_t>(address / 256);
        int w = Budget;
        int r = Budget;
        for (;;) {
            label_ = "DS1977 WRITE_SCRATCHPAD ";
            runStage(w, [&] { writeScratchpad(); });
            label_ = "DS1977 READ_SCRATCHPAD ";
            std::array<uint8_t, 72> frame{};
            runStage(r, [&] { frame = readScratchpad(); });
            if (verified(frame))
                break;
            if (w <= 0)
                throw AppError("DS1977 многократная ошибка записи");
        }
        w = Budget;
        label_ = "DS1977 COPY_SCRATCHPAD ";
        runStage(w, [&] { copyScratchpad(); });
    }

  private:
    [[noreturn]] void fail(const char* reason) const { throw AppError(label_ + reason); }

    void select() {
        if (!network_.reset())
            fail("нет таблетки");
    }

    void writeScratchpad() {
        select();
        std::array<uint8_t, 72> frame{};
        frame.fill(0xFF);
        frame[0] = SkipRom;
        frame[1] = WriteScratchpad;
        frame[2] = ta1_;
        frame[3] = ta2_;
        std::copy_n(page_, PageSize, frame.begin() + 4);
        const uint16_t crc = oneWireCrc(67, frame.data() + 1, 0, Crc16);
        if (network_.readBlock(frame.data(), 72) != 72)
            fail("общая ошибка связи");
        if (!crcSound(frame[68], frame[69], crc))
            fail("ошибка CRC16");
        if (frame[0] != SkipRom || frame[1] != WriteScratchpad || frame[2] != ta1_ ||
            frame[3] != ta2_)
            fail("ошибка протокола 0");
        if (!std::equal(page_, page_ + PageSize, frame.begin() + 4))
            fail("ошибка протокола 1");
        if (frame[70] != 0xFF || frame[71] != 0xFF)
            fail("ошибка протокола 2");
    }

    std::array<uint8_t, 72> readScratchpad() {
        select();
        std::array<uint8_t, 72> frame{};
        frame.fill(0xFF);
        frame[0] = SkipRom;
        frame[1] = ReadScratchpad;
        if (network_.readBlock(frame.data(), 72) != 72)
            fail("общая ошибка связи");
        const uint16_t crc = oneWireCrc(68, frame.data() + 1, 0, Crc16);
        if (!crcSound(frame[69], frame[70], crc))
            fail("ошибка CRC16");
        return frame;
    }

    bool verified(const std::array<uint8_t, 72>& frame) const {
        return frame[0] == SkipRom && frame[1] == ReadScratchpad && frame[2] == ta1_ &&
               frame[3] == ta2_ && frame[4] == FullPageWritten && frame[71] == 0xFF &&
               std::equal(page_, page_ + PageSize, frame.begin() + 5);
    }

    void copyScratchpad() {
        select();
        std::array<uint8_t, 13> frame{SkipRom, CopyScratchpad, ta1_, ta2_, FullPageWritten};
        std::copy(password_.begin(), password_.end(), frame.begin() + 5);
        network_.writeBlock(frame.data(), 12);
        network_.setLevel(1, AfterNextByte);
        network_.writeByte(password_[7]);
        // The device programs the page while the pull-up holds; cutting it short loses the page.
        sleepFor(sleep_, DS1977CopyPowerTime);
        network_.setLevel(0, Now);
        if (network_.readByte() != CopyDone)
            fail("FF\\AA");
    }

    OneWireNetwork& network_;
    const AccessPassword& password_;
    const SleepFor& sleep_;
    const uint8_t* page_ = nullptr;
    uint8_t ta1_ = 0;
    uint8_t ta2_ = 0;
    std::string label_;
};

} // namespace

std::optional<AccessPassword> parseAccessPassword(std::string_view hex) {
    AccessPassword password{};
    if (hex.size() != 2 * password.size())
        return std::nullopt;
    for (std::size_t i = 0; i < password.size(); ++i) {
        const int high = hexDigit(hex[2 * i]);
        const int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        password[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return password;
}

void readDs1977(OneWireNetwork* network, std::vector<uint8_t>& image,
                const AccessPassword& password, const SleepFor& sleep) {
    require(network != nullptr, DS1977Module);
    OneWireNetwork& line = *network;
    if (!line.reset())
        throw AppError("Нет таблетки");

    image.resize(DS1977ImageSize);
    uint8_t* frame = image.data();
    frame[0] = ReadRomCommand;
    std::fill_n(frame + 1, 8, uint8_t{0xFF});
    frame[9] = ReadMemory;
    frame[10] = 0x00;
    frame[11] = 0x00;
    std::copy(password.begin(), password.end(), frame + 12);
    uint16_t seed = oneWireCrc(3, frame + 9, 0, Crc16);
    if (line.readBlock(frame, 19) != 19)
        throw AppError("Ошибка связи с таблеткой");
    line.setLevel(1, AfterNextByte);
    line.writeByte(password[7]);

    for (std::size_t page = 0; page < DS1977ImageSize; page += PageSize) {
        if (line.level() != 1)
            throw AppError("Адаптер не выдал StrongPullUp");
        sleepFor(sleep, DS1977ReadPowerTime);
        if (line.level() != 1)
            throw AppError("Короткий StrongPullUp");
        line.setLevel(0, Now);
        line.readBytes(image.data() + page, PageSize);
        const uint8_t low = line.readByte();
        // The next page's pull-up must follow the CRC at once, so it is armed before.
        line.setLevel(1, AfterNextByte);
        const uint8_t high = line.readByte();
        if (!crcSound(low, high, oneWireCrc(PageSize, image.data() + page, seed, Crc16)))
            throw AppError("Ошибка контрольной суммы CRC16");
        seed = 0;
    }
    line.setLevel(0, Now);
}

void writeDs1977(OneWireNetwork* network, const std::vector<uint8_t>& image,
                 const AccessPassword& password, const SleepFor& sleep) {
    require(network != nullptr && image.size() == DS1977ImageSize, DS1977Module);
    PageWriter writer(*network, password, sleep);
    for (std::size_t page = 0; page < DS1977ImageSize; page += PageSize)
        writer.write(image.data() + page, static_cast<int>(page));
}

} // namespace tkm
