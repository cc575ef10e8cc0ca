#include "links/Ds1996Transfer.h"

#include "links/SpeedFallback.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

namespace tkm {

namespace {

constexpr uint8_t ReadRomCommand = 0x33;
constexpr uint8_t ReadMemory = 0xF0;
constexpr uint8_t WriteScratchpad = 0x0F;
constexpr uint8_t ReadScratchpad = 0xAA;
constexpr uint8_t CopyScratchpad = 0x55;
constexpr int PageSize = 32;
constexpr uint8_t FullPageWritten = 0x1F;
constexpr uint8_t PageCopied = 0x9F;
constexpr int RomFrameLength = 9;

void pumpOnce(const PumpMessages& pump) {
    if (pump)
        pump();
}

// A reset, READ ROM and one command frame, added to a sequence; the frame holds the command,
// TA1 TA2 when `address` >= 0, then `data` or `readSlots` read slots. After the run, the
// answers are checked as the step-by-step exchanges checked them.
class SelectedFrame {
  public:
    SelectedFrame(LineSequence& sequence, uint8_t command, int address,
                  std::span<const uint8_t> data, int readSlots = 0) {
        rom_.fill(0xFF);
        rom_[0] = ReadRomCommand;
        frame_.push_back(command);
        if (address >= 0) {
            frame_.push_back(static_cast<uint8_t>(address % 256));
            frame_.push_back(static_cast<uint8_t>(address / 256));
        }
        header_ = frame_.size();
        frame_.insert(frame_.end(), data.begin(), data.end());
        frame_.insert(frame_.end(), std::size_t(readSlots), 0xFF);
        reset_ = sequence.reset();
        romStep_ = sequence.block(rom_.data(), RomFrameLength);
        frameStep_ = sequence.block(frame_.data(), static_cast<int>(frame_.size()));
    }
    SelectedFrame(const SelectedFrame&) = delete;
    SelectedFrame& operator=(const SelectedFrame&) = delete;

    // A device answered and gave a whole id; false as the step-by-step READ ROM was false.
    bool idRead(const LineSequence& sequence) const {
        return sequence.presence(reset_) &&
               sequence.exchanged(romStep_, ReadBlockLabel) == RomFrameLength;
    }
    const uint8_t* id() const { return rom_.data() + 1; }
    // The whole frame went through.
    bool frameRead(const LineSequence& sequence) const {
        return sequence.exchanged(frameStep_, ReadBlockLabel) == static_cast<int>(frame_.size());
    }
    // What came back after the command and its address.
    std::span<const uint8_t> answer() const {
        return std::span<const uint8_t>(frame_).subspan(header_);
    }

  private:
    std::array<uint8_t, RomFrameLength> rom_{};
    std::vector<uint8_t> frame_;
    std::size_t header_ = 0;
    LineSequence::Step reset_ = 0;
    LineSequence::Step romStep_ = 0;
    LineSequence::Step frameStep_ = 0;
};

// The id checks shared by the read and the write, on the READ ROM of `selected`.
RomId checkDS1996Id(const LineSequence& sequence, const SelectedFrame& selected) {
    if (!selected.idRead(sequence))
        throw AppError("Таблетка не дала серийный номер");
    RomId id{};
    std::copy_n(selected.id(), id.size(), id.begin());
    if (!romCrcValid(id.data()))
        throw AppError("Таблетка с плохим CRC");
    if (id[0] != DS1996Family)
        throw AppError("Таблетка не DS1996");
    return id;
}

void readPass(OneWireNetwork& network, int blockSize, uint8_t* into, const PumpMessages& pump,
              bool pumpFirst, const char* shortText, const uint8_t* compareWith) {
    for (std::size_t offset = 0; offset < DS1996ImageSize; offset += std::size_t(blockSize)) {
        if (pumpFirst)
            pumpOnce(pump);
        if (network.readBlock(into + offset, blockSize) != blockSize)
            throw AppError(shortText);
        if (compareWith &&
            !std::equal(into + offset, into + offset + blockSize, compareWith + offset))
            throw AppError("DS1996 ошибка чтения");
        if (!pumpFirst)
            pumpOnce(pump);
    }
}

// Every failed step of the write names the page (from 0, a multiple of the page size) it
// stopped at.
void check(bool condition, int page) {
    if (!condition)
        throw Ds1996WriteInterrupted(page / PageSize + 1);
}

void readAtSessionSpeed(OneWireNetwork& network, int blockSize, std::vector<uint8_t>& image,
                        const PumpMessages& pump) {
    // The id and READ MEMORY with its address go out together; the id is checked first.
    LineSequence opening;
    const SelectedFrame firstRead(opening, ReadMemory, 0, {});
    network.run(opening);
    const RomId first = checkDS1996Id(opening, firstRead);
    if (!firstRead.frameRead(opening))
        throw AppError("DS1996 не ответила на READ_MEMORY");
    std::vector<uint8_t> firstPass(DS1996ImageSize, 0xFF);
    readPass(network, blockSize, firstPass.data(), pump, false, "DS1996 не ответила на чтение",
             nullptr);

    LineSequence again;
    const SelectedFrame secondRead(again, ReadMemory, 0, {});
    network.run(again);
    if (!secondRead.idRead(again))
        throw AppError("Таблетка не дала серийный номер*");
    if (!sameRom(first.data(), secondRead.id()))
        throw AppError(romCrcValid(secondRead.id()) ? "Таблетка заменена"
                                                    : "Таблетка с плохим CRC*");
    if (!secondRead.frameRead(again))
        throw AppError("DS1996 не ответила на READ_MEMORY*");
    image.assign(DS1996ImageSize, 0xFF);
    readPass(network, blockSize, image.data(), pump, true, "DS1996 не ответила на чтение*",
             firstPass.data());
}

// The checks of a reselect: the same device gave its id again, and the frame went through.
void checkSelected(const LineSequence& sequence, const SelectedFrame& selected,
                   const RomId& first, int page) {
    check(selected.idRead(sequence) && sameRom(first.data(), selected.id()), page);
    check(selected.frameRead(sequence), page);
}

// A page is written in two exchanges with the adapter: the scratchpad write with its
// read-back (and the status of the page copied before), then the copy with the first slot
// of the wait for its end. Whatever the checks find goes no further than the scratchpad
// until the read-back has proved the data.
void writeAtSessionSpeed(OneWireNetwork& network, const std::vector<uint8_t>& image,
                         const PumpMessages& pump) {
    LineSequence opening;
    const SelectedFrame probe(opening, ReadScratchpad, 0, {}, 33);
    network.run(opening);
    const RomId first = checkDS1996Id(opening, probe);
    check(probe.frameRead(opening), 0);

    const auto checkCopied = [&](const LineSequence& sequence, const SelectedFrame& status,
                                 int page) {
        checkSelected(sequence, status, first, page);
        const auto answer = status.answer();
        check(answer[0] == page % 256 && answer[1] == page / 256 && answer[2] == PageCopied,
              page);
    };

    int copiedPage = -1;
    for (int page = 0; page < static_cast<int>(DS1996ImageSize); page += PageSize) {
        pumpOnce(pump);
        const auto data = std::span(image).subspan(std::size_t(page), PageSize);

        LineSequence scratchpad;
        std::optional<SelectedFrame> status;
        if (copiedPage >= 0)
            status.emplace(scratchpad, ReadScratchpad, -1, std::span<const uint8_t>{}, 3);
        const SelectedFrame write(scratchpad, WriteScratchpad, page, data);
        const SelectedFrame readBack(scratchpad, ReadScratchpad, -1, {}, PageSize + 3);
        network.run(scratchpad);
        if (status)
            checkCopied(scratchpad, *status, copiedPage);
        checkSelected(scratchpad, write, first, page);
        checkSelected(scratchpad, readBack, first, page);
        const auto back = readBack.answer();
        check(back[0] == page % 256 && back[1] == page / 256 && back[2] == FullPageWritten &&
                  std::equal(data.begin(), data.end(), back.begin() + 3),
              page);

        LineSequence copy;
        const uint8_t authorisation[] = {back[2], 0xFF};
        const SelectedFrame copyFrame(copy, CopyScratchpad, page, authorisation);
        network.run(copy);
        checkSelected(copy, copyFrame, first, page);
        // The device holds the line low once the copy is done; a pulled device never does.
        int waited = 1;
        if (copyFrame.answer()[1] != 0x00) {
            while (network.readByte() != 0x00)
                check(++waited < DS1996CopyWaitLimit, page);
        }
        copiedPage = page;
    }
    LineSequence last;
    const SelectedFrame status(last, ReadScratchpad, -1, {}, 3);
    network.run(last);
    checkCopied(last, status, copiedPage);
}

} // namespace

Ds1996WriteInterrupted::Ds1996WriteInterrupted(int page)
    : AppError("Запись DS1996 прервана на странице " + std::to_string(page) + " из " +
               std::to_string(DS1996ImageSize / PageSize) +
               ": образ в таблетке теперь неполный, её нужно записать заново"),
      page_(page) {}

bool sendCommand(OneWireNetwork& network, uint8_t command, int32_t count, uint8_t* data,
                 int32_t address) {
    const int32_t n = count < 0 ? -count : count;
    std::vector<uint8_t> frame;
    frame.reserve(std::size_t(n) + 3);
    frame.push_back(command);
    if (address >= 0) {
        if (address >= 65536)
            throw RangeError();
        frame.push_back(static_cast<uint8_t>(address % 256));
        frame.push_back(static_cast<uint8_t>(address / 256));
    } else if (address == -1 && !network.reset()) {
        return false;
    }
    const std::size_t header = frame.size();
    if (count > 0)
        frame.insert(frame.end(), std::size_t(n), 0xFF);
    else if (count < 0)
        frame.insert(frame.end(), data, data + n);
    const int length = blockLength(static_cast<int>(frame.size()));
    if (network.readBlock(frame.data(), length) != length)
        return false;
    if (count > 0)
        std::copy(frame.begin() + std::ptrdiff_t(header), frame.end(), data);
    return true;
}

bool readRom(OneWireNetwork& network, RomId& id) {
    return sendCommand(network, ReadRomCommand, 8, id.data(), -1);
}

void readDs1996(OneWireNetwork* network, int blockSize, std::vector<uint8_t>& image,
                const PumpMessages& pump) {
    require(network != nullptr, DS1996Module);
    require(blockSize > 0 && DS1996ImageSize % std::size_t(blockSize) == 0, DS1996Module);
    runAtBestSpeed(*network, [&] { readAtSessionSpeed(*network, blockSize, image, pump); });
}

void writeDs1996(OneWireNetwork* network, const std::vector<uint8_t>& image,
                 const PumpMessages& pump) {
    require(network != nullptr, DS1996Module);
    require(image.size() == DS1996ImageSize, DS1996Module);
    runAtBestSpeed(*network, [&] { writeAtSessionSpeed(*network, image, pump); });
}

} // namespace tkm
