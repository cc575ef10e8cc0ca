#include "links/Ds1996Transfer.h"

#include <algorithm>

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

void pumpOnce(const PumpMessages& pump) {
    if (pump)
        pump();
}

// The id checks shared by the read and the write.
RomId readDS1996Id(OneWireNetwork& network) {
    RomId id{};
    if (!readRom(network, id))
        throw AppError("Таблетка не дала серийный номер");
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

    const RomId first = readDS1996Id(*network);
    if (!sendCommand(*network, ReadMemory, 0, nullptr, 0))
        throw AppError("DS1996 не ответила на READ_MEMORY");
    std::vector<uint8_t> firstPass(DS1996ImageSize, 0xFF);
    readPass(*network, blockSize, firstPass.data(), pump, false, "DS1996 не ответила на чтение",
             nullptr);

    RomId second{};
    if (!readRom(*network, second))
        throw AppError("Таблетка не дала серийный номер*");
    if (!sameRom(first.data(), second.data()))
        throw AppError(romCrcValid(second.data()) ? "Таблетка заменена" : "Таблетка с плохим CRC*");
    if (!sendCommand(*network, ReadMemory, 0, nullptr, 0))
        throw AppError("DS1996 не ответила на READ_MEMORY*");
    image.assign(DS1996ImageSize, 0xFF);
    readPass(*network, blockSize, image.data(), pump, true, "DS1996 не ответила на чтение*",
             firstPass.data());
}

void writeDs1996(OneWireNetwork* network, const std::vector<uint8_t>& image,
                 const PumpMessages& pump) {
    require(network != nullptr, DS1996Module);
    require(image.size() == DS1996ImageSize, DS1996Module);
    OneWireNetwork& line = *network;

    const RomId first = readDS1996Id(line);
    int page = 0;
    // Every failed step names the page it stopped at.
    const auto check = [&page](bool condition) {
        if (!condition)
            throw Ds1996WriteInterrupted(page / PageSize + 1);
    };
    std::vector<uint8_t> work(33, 0xFF);
    check(sendCommand(line, ReadScratchpad, 33, work.data(), 0));

    const auto reselect = [&] {
        RomId again{};
        check(readRom(line, again) && sameRom(first.data(), again.data()));
    };

    for (; page < static_cast<int>(DS1996ImageSize); page += PageSize) {
        pumpOnce(pump);
        const uint8_t ta1 = static_cast<uint8_t>(page % 256);
        const uint8_t ta2 = static_cast<uint8_t>(page / 256);
        std::vector<uint8_t> data(image.begin() + page, image.begin() + page + PageSize);

        reselect();
        check(sendCommand(line, WriteScratchpad, -PageSize, data.data(), page));

        reselect();
        std::vector<uint8_t> back(PageSize + 3, 0xFF);
        check(sendCommand(line, ReadScratchpad, PageSize + 3, back.data(), -2));
        check(back[0] == ta1 && back[1] == ta2 && back[2] == FullPageWritten &&
              std::equal(data.begin(), data.end(), back.begin() + 3));

        reselect();
        uint8_t es = back[2];
        check(sendCommand(line, CopyScratchpad, -1, &es, page));
        // The device holds the line low once the copy is done; a pulled device never does.
        int waited = 0;
        while (line.readByte() != 0x00)
            check(++waited < DS1996CopyWaitLimit);

        reselect();
        std::vector<uint8_t> status(3, 0xFF);
        check(sendCommand(line, ReadScratchpad, 3, status.data(), -2));
        check(status[0] == ta1 && status[1] == ta2 && status[2] == PageCopied);
    }
}

} // namespace tkm
