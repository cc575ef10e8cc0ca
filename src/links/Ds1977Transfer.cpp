/*
 * Reads and writes a DS1977 image over a OneWireNetwork, building each exchange as a LineSequence
 * that the adapter runs in one go and then checking its recorded steps. The read sends one
 * password-protected READ MEMORY, then pulls each 64-byte page and its CRC under a strong pull-up
 * that is re-armed inside the same run. The write hands each page to a PageWriter, which writes
 * the scratchpad with its read-back, verifies it, then copies it with the password under the
 * pull-up. Both run inside runAtBestSpeed, and an injected SleepFor lets tests skip the real
 * waits.
 */
#include "links/Ds1977Transfer.h"

#include "checksums/Checksums.h"
#include "links/SpeedFallback.h"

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
// Expected after TA1 TA2 in the scratchpad read-back, and sent as the authorisation byte of COPY
// SCRATCHPAD.
constexpr uint8_t FullPageWritten = 0x3F;
constexpr uint8_t CopyDone = 0xAA;
// Timing arguments of LineSequence::level: AfterNextByte sets the level after the following byte
// step, which the pull-up arming relies on; Now sets it at once.
constexpr int16_t AfterNextByte = 2;
constexpr int16_t Now = 0;
// Attempts per stage; the counter is passed by reference, so what one runStage call uses is gone
// for the next call on the same counter.
constexpr int Budget = 3;

void sleepFor(const SleepFor& sleep, std::chrono::microseconds duration) {
    if (sleep)
        sleep(duration);
    else
        std::this_thread::sleep_for(duration);
}

// The device sends its CRC-16 inverted, low byte first.
bool crcSound(uint8_t low, uint8_t high, uint16_t computed) {
    // Example: computed 0x1234, device sends low 0xCB and high 0xED; 0xEDCB ^ 0x1234 = 0xFFFF, so
    // the CRC holds.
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
    // The budget drops before each attempt, so a budget of 3 allows three tries; exceptions other
    // than AppError leave at once.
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

using Frame = std::array<uint8_t, 72>;

// A reset and a 72-byte frame of a write stage, in a sequence.
struct FrameSteps {
    LineSequence::Step reset = 0;
    LineSequence::Step frame = 0;
};

// The sequence keeps pointing at `frame`, which the run fills in place, so the buffer must outlive
// the run.
FrameSteps addFrame(LineSequence& sequence, Frame& frame) {
    const auto reset = sequence.reset();
    return {reset, sequence.block(frame.data(), int(frame.size()))};
}

// One writer serves every page of a write; readFrame_, readBack_ and readBackSteps_ carry the
// read-back from writeScratchpad to readScratchpad.
class PageWriter {
  public:
    PageWriter(OneWireNetwork& network, const AccessPassword& password, const SleepFor& sleep)
        : network_(network), password_(password), sleep_(sleep) {}

    // Example: address 4032 gives TA1 = 192 and TA2 = 15. The write and read budgets are not reset
    // between rounds, so at most three writes and three reads happen before the page fails.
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
            Frame frame{};
            runStage(r, [&] { frame = readScratchpad(); });
            if (verified(frame))
                break;
            if (w <= 0)
                throw AppError("DS1977 многократная ошибка записи");
        }
        // The copy gets a fresh budget of its own.
        w = Budget;
        label_ = "DS1977 COPY_SCRATCHPAD ";
        runStage(w, [&] { copyScratchpad(); });
    }

  private:
    [[noreturn]] void fail(const char* reason) const { throw AppError(label_ + reason); }

    // A frame passes only when a device answered the reset and all 72 bytes went through.
    void checkFrame(const LineSequence& sequence, FrameSteps steps) const {
        if (!sequence.presence(steps.reset))
            fail("нет таблетки");
        if (sequence.exchanged(steps.frame, ReadBlockLabel) != int(Frame{}.size()))
            fail("общая ошибка связи");
    }

    // Command and 70 read slots: TA1, TA2, the status byte, 64 data bytes, the CRC and a trailing
    // byte.
    void prepareReadBack() {
        readFrame_.fill(0xFF);
        readFrame_[0] = SkipRom;
        readFrame_[1] = ReadScratchpad;
    }

    // The write goes out with its read-back; the read-back counts as the first attempt of
    // the read stage only once the write has passed its checks.
    void writeScratchpad() {
        // Cleared first, so a write that fails leaves no read-back for readScratchpad to take.
        pendingReadBack_ = false;
        Frame frame{};
        frame.fill(0xFF);
        frame[0] = SkipRom;
        frame[1] = WriteScratchpad;
        frame[2] = ta1_;
        frame[3] = ta2_;
        std::copy_n(page_, PageSize, frame.begin() + 4);
        // The CRC covers 67 bytes: command, TA1, TA2 and the 64 data bytes; the device's CRC then
        // sits at 68 and 69.
        const uint16_t crc = oneWireCrc(67, frame.data() + 1, 0, Crc16);
        prepareReadBack();
        LineSequence sequence;
        const FrameSteps written = addFrame(sequence, frame);
        readBackSteps_ = addFrame(sequence, readFrame_);
        network_.run(sequence);
        checkFrame(sequence, written);
        if (!crcSound(frame[68], frame[69], crc))
            fail("ошибка CRC16");
        if (frame[0] != SkipRom || frame[1] != WriteScratchpad || frame[2] != ta1_ ||
            frame[3] != ta2_)
            fail("ошибка протокола 0");
        if (!std::equal(page_, page_ + PageSize, frame.begin() + 4))
            fail("ошибка протокола 1");
        if (frame[70] != 0xFF || frame[71] != 0xFF)
            fail("ошибка протокола 2");
        // The read-back ran in this sequence, so it is kept with its steps for readScratchpad's
        // first attempt.
        readBack_ = sequence;
        pendingReadBack_ = true;
    }

    // Without a pending read-back, each attempt runs its own reset and read frame. Its CRC covers
    // 68 bytes: command, TA1, TA2, the status byte and 64 data bytes.
    Frame readScratchpad() {
        if (!pendingReadBack_) {
            prepareReadBack();
            readBack_ = LineSequence();
            readBackSteps_ = addFrame(readBack_, readFrame_);
            network_.run(readBack_);
        }
        pendingReadBack_ = false;
        checkFrame(readBack_, readBackSteps_);
        const uint16_t crc = oneWireCrc(68, readFrame_.data() + 1, 0, Crc16);
        if (!crcSound(readFrame_[69], readFrame_[70], crc))
            fail("ошибка CRC16");
        return readFrame_;
    }

    bool verified(const Frame& frame) const {
        return frame[0] == SkipRom && frame[1] == ReadScratchpad && frame[2] == ta1_ &&
               frame[3] == ta2_ && frame[4] == FullPageWritten && frame[71] == 0xFF &&
               std::equal(page_, page_ + PageSize, frame.begin() + 5);
    }

    // Twelve bytes: SKIP ROM, command, TA1, TA2, the authorisation byte and the first seven
    // password bytes; the eighth follows the arming.
    void copyScratchpad() {
        std::array<uint8_t, 12> frame{SkipRom, CopyScratchpad, ta1_, ta2_, FullPageWritten};
        std::copy_n(password_.begin(), 7, frame.begin() + 5);
        // The pull-up is armed before the last password byte: it must follow its last bit.
        LineSequence sequence;
        const auto present = sequence.reset();
        const auto command = sequence.block(frame.data(), int(frame.size()));
        const auto arm = sequence.level(1, AfterNextByte);
        const auto last = sequence.byte(password_[7]);
        network_.run(sequence);
        if (!sequence.presence(present))
            fail("нет таблетки");
        sequence.exchanged(command, WriteBlockLabel);
        sequence.levelSet(arm);
        sequence.byteWritten(last);
        // The device programs the page while the pull-up holds; cutting it short loses the page.
        sleepFor(sleep_, DS1977CopyPowerTime);
        LineSequence result;
        // Dropping the pull-up comes before the status byte, which must read as CopyDone.
        const auto off = result.level(0, Now);
        const auto answer = result.byte(0xFF);
        network_.run(result);
        result.levelSet(off);
        if (result.byteRead(answer) != CopyDone)
            fail("FF\\AA");
    }

    OneWireNetwork& network_;
    const AccessPassword& password_;
    const SleepFor& sleep_;
    const uint8_t* page_ = nullptr;
    uint8_t ta1_ = 0;
    uint8_t ta2_ = 0;
    std::string label_;
    Frame readFrame_{};
    LineSequence readBack_;
    FrameSteps readBackSteps_;
    bool pendingReadBack_ = false;
};

// The image buffer doubles as the 19-byte opening frame (READ ROM with 8 id slots, READ MEMORY,
// address 0, seven password bytes); each page is refilled with 0xFF before it is read, so the
// frame leaves no trace.
void readAtSessionSpeed(OneWireNetwork& line, std::vector<uint8_t>& image,
                        const AccessPassword& password, const SleepFor& sleep) {
    image.resize(DS1977ImageSize);
    uint8_t* frame = image.data();
    frame[0] = ReadRomCommand;
    std::fill_n(frame + 1, 8, uint8_t{0xFF});
    frame[9] = ReadMemory;
    frame[10] = 0x00;
    frame[11] = 0x00;
    std::copy_n(password.begin(), 7, frame + 12);
    // The first page's CRC continues from READ MEMORY and its two address bytes.
    uint16_t seed = oneWireCrc(3, frame + 9, 0, Crc16);
    // The first page's pull-up must follow the last password bit at once, so it is armed
    // before that byte goes out.
    LineSequence opening;
    const auto present = opening.reset();
    const auto start = opening.block(frame, 19);
    const auto arm = opening.level(1, AfterNextByte);
    const auto last = opening.byte(password[7]);
    line.run(opening);
    if (!opening.presence(present))
        throw AppError("Нет таблетки");
    if (opening.exchanged(start, ReadBlockLabel) != 19)
        throw AppError("Ошибка связи с таблеткой");
    opening.levelSet(arm);
    opening.byteWritten(last);

    // Pages start at 0, 64, ..., 32640, 511 in all; the pull-up must be on both before and after
    // the wait, or the page was read without power.
    for (std::size_t page = 0; page < DS1977ImageSize; page += PageSize) {
        if (line.level() != 1)
            throw AppError("Адаптер не выдал StrongPullUp");
        sleepFor(sleep, DS1977ReadPowerTime);
        if (line.level() != 1)
            throw AppError("Короткий StrongPullUp");
        // The page, its CRC and the next page's pull-up (armed before the CRC's last byte,
        // which it must follow at once) go to the adapter in one run.
        uint8_t* data = image.data() + page;
        std::fill_n(data, PageSize, uint8_t{0xFF});
        LineSequence sequence;
        const auto off = sequence.level(0, Now);
        const auto block = sequence.block(data, PageSize);
        const auto low = sequence.byte(0xFF);
        const auto rearm = sequence.level(1, AfterNextByte);
        const auto high = sequence.byte(0xFF);
        line.run(sequence);
        sequence.levelSet(off);
        sequence.exchanged(block, ReadBlockLabel);
        const uint8_t crcLow = sequence.byteRead(low);
        sequence.levelSet(rearm);
        const uint8_t crcHigh = sequence.byteRead(high);
        if (!crcSound(crcLow, crcHigh, oneWireCrc(PageSize, data, seed, Crc16)))
            throw AppError("Ошибка контрольной суммы CRC16");
        // Later pages' CRCs start from zero and cover the page alone.
        seed = 0;
    }
    // The last page re-armed the pull-up for a page that never comes; this drops it.
    line.setLevel(0, Now);
}

} // namespace

// Example: "00112233AaBbCcDd" gives 00 11 22 33 AA BB CC DD; either case is taken, and any length
// other than 16 gives nullopt.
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

// The image is resized to DS1977ImageSize inside, whatever it held.
void readDs1977(OneWireNetwork* network, std::vector<uint8_t>& image,
                const AccessPassword& password, const SleepFor& sleep) {
    require(network != nullptr, DS1977Module);
    runAtBestSpeed(*network, [&] { readAtSessionSpeed(*network, image, password, sleep); });
}

// The image must be exactly 32704 bytes; one PageWriter writes every page at offsets 0, 64, ...,
// 32640.
void writeDs1977(OneWireNetwork* network, const std::vector<uint8_t>& image,
                 const AccessPassword& password, const SleepFor& sleep) {
    require(network != nullptr && image.size() == DS1977ImageSize, DS1977Module);
    runAtBestSpeed(*network, [&] {
        PageWriter writer(*network, password, sleep);
        for (std::size_t page = 0; page < DS1977ImageSize; page += PageSize)
            writer.write(image.data() + page, static_cast<int>(page));
    });
}

} // namespace tkm
