/*
 * Keeps a list of known simulated devices and moves them on and off a SimulatedLine in answer to
 * text commands. Each Known entry holds the device, its backing file (empty for plain keys), how
 * many bytes go back to that file, and a callback that reads the device's current memory; saveAll
 * uses these to write each file through a temporary file and a rename. execute splits a line into
 * a verb and an argument, parses the argument as a ROM id, and dispatches to touch, remove, list,
 * saveAll or help. touch registers an unknown id as a plain key before looking it up, so the
 * lookup always finds it.
 */
#include "DeviceRack.h"

#include "links/sim/Ds1977Device.h"
#include "links/sim/Ds1996Device.h"
#include "links/sim/PlainKey.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tkm::emu {

// Needs exactly 16 hex digits in either case; the first digit becomes the most significant nibble,
// so "0123456789ABCDEF" gives 0x0123456789ABCDEF.
std::optional<uint64_t> parseRomIdText(std::string_view text) {
    if (text.size() != 16)
        return std::nullopt;
    uint64_t id = 0;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isxdigit(u))
            return std::nullopt;
        // Letters are uppercased first, so 'f' and 'F' both give 15.
        const int digit = std::isdigit(u) ? c - '0' : std::toupper(u) - 'A' + 10;
        id = (id << 4) | static_cast<uint64_t>(digit);
    }
    return id;
}

std::string romIdText(uint64_t romId) {
    char text[17];
    // Uppercase and zero-padded: 0x2A prints "000000000000002A"; 17 bytes hold the 16 digits and
    // the terminator.
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(romId));
    return text;
}

uint64_t defaultDs1996Id() {
    return sim::makeRomId(sim::Ds1996Device::Family, 0x000000199601);
}
uint64_t defaultDs1977Id() {
    return sim::makeRomId(sim::Ds1977Device::Family, 0x000000197701);
}

std::vector<uint8_t> DeviceRack::load(const std::string& file, std::size_t limit) {
    // A missing file gives an empty vector, which goes to the device constructor as is.
    if (!std::filesystem::exists(file))
        return {};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // The whole file is read before the size check; a file of exactly `limit` bytes is accepted.
    if (bytes.size() > limit)
        throw std::runtime_error(file + " holds more than " + std::to_string(limit) + " bytes");
    return bytes;
}

void DeviceRack::addDS1996(const std::string& file, uint64_t romId) {
    auto device =
        std::make_shared<sim::Ds1996Device>(romId, load(file, sim::Ds1996Device::MemorySize));
    device->setOverdriveCapable(overdriveCapable_);
    // The callback holds its own shared_ptr to the device; fileLength is the full MemorySize, so
    // saving pads a short file with 0xFF.
    known_.push_back({device, file, sim::Ds1996Device::MemorySize,
                      [device]() -> const std::vector<uint8_t>& { return device->memory(); }});
}

void DeviceRack::addDS1977(const std::string& file, uint64_t romId) {
    auto memory = load(file, sim::Ds1977Device::MemorySize);
    // A file with the password page keeps it; otherwise the user pages are written back.
    const std::size_t length = memory.size() > sim::Ds1977Device::UserSize
                                   ? sim::Ds1977Device::MemorySize
                                   : sim::Ds1977Device::UserSize;
    auto device = std::make_shared<sim::Ds1977Device>(romId, std::move(memory));
    device->setOverdriveCapable(overdriveCapable_);
    known_.push_back({device, file, length,
                      [device]() -> const std::vector<uint8_t>& { return device->memory(); }});
}

void DeviceRack::addKey(uint64_t romId) {
    // An id that is already known, of any kind, keeps its entry, so touching a memory device's id
    // never replaces it.
    if (find(romId) == nullptr)
        known_.push_back({std::make_shared<sim::PlainKey>(romId), {}, 0, {}});
}

void DeviceRack::setOverdriveCapable(bool capable) {
    overdriveCapable_ = capable;
    // Plain keys, which have no file, are skipped.
    for (const Known& known : known_)
        if (!known.file.empty())
            known.device->setOverdriveCapable(capable);
}

DeviceRack::Known* DeviceRack::find(uint64_t romId) {
    const auto it = std::find_if(known_.begin(), known_.end(),
                                 [&](const Known& k) { return k.device->romId() == romId; });
    // The pointer points into known_ and is valid only until known_ grows.
    return it == known_.end() ? nullptr : &*it;
}

void DeviceRack::touch(uint64_t romId, bool alongside) {
    addKey(romId);
    Known* known = find(romId);
    if (!alongside)
        line_.detachAll();
    // Detaching before attaching keeps a device that is already on the line from appearing twice
    // when it is touched again with `alongside`.
    line_.detach(*known->device);
    line_.attach(known->device);
}

bool DeviceRack::remove(std::optional<uint64_t> romId) {
    if (!romId) {
        // Reports whether anything was on the line before everything is lifted.
        const bool any = !line_.devices().empty();
        line_.detachAll();
        return any;
    }
    const auto& devices = line_.devices();
    const auto it = std::find_if(devices.begin(), devices.end(),
                                 [&](const auto& device) { return device->romId() == *romId; });
    if (it == devices.end())
        return false;
    // A copy of the shared_ptr keeps the device alive while detach takes it off the line whose
    // list the iterator points into.
    const std::shared_ptr<sim::SimulatedDevice> device = *it;
    line_.detach(*device);
    return true;
}

std::vector<std::string> DeviceRack::saveAll() const {
    std::vector<std::string> problems;
    for (const Known& known : known_) {
        if (known.file.empty())
            continue;
        std::vector<uint8_t> bytes = known.memory();
        // Truncates or pads with 0xFF to the length the file is meant to have.
        bytes.resize(known.fileLength, 0xFF);
        // Written beside the file and renamed over it, so a crash never leaves half a file.
        const std::string temporary = known.file + ".saving";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            // A failed write skips the rename, so the original file is left as it was.
            if (!out) {
                problems.push_back("cannot write " + temporary);
                continue;
            }
        }
        std::error_code error;
        // The error_code form does not throw; the problem is recorded and the remaining files are
        // still saved.
        std::filesystem::rename(temporary, known.file, error);
        if (error)
            problems.push_back("cannot replace " + known.file + ": " + error.message());
    }
    return problems;
}

std::string DeviceRack::list() const {
    std::ostringstream out;
    for (const Known& known : known_) {
        // Compared by pointer, so an entry counts as on the reader only if that same object is
        // attached.
        const bool onReader =
            std::any_of(line_.devices().begin(), line_.devices().end(),
                        [&](const auto& device) { return device.get() == known.device.get(); });
        out << romIdText(known.device->romId()) << (onReader ? "  on the reader" : "  lifted");
        if (!known.file.empty())
            out << "  " << known.file;
        out << '\n';
    }
    if (line_.shorted())
        out << "line shorted\n";
    return out.str();
}

const char* DeviceRack::help() {
    return "touch ROMID    put the device on the reader alone (a new key when unknown)\n"
           "add ROMID      put the device on the reader beside the others\n"
           "remove [ROMID] lift the device, or every device\n"
           "short on|off   short the line or clear the short\n"
           "list           the known devices and where they are\n"
           "save           write the memory files now\n"
           "stats          the adapter's counters: bus time, slots, serial bytes, answers\n"
           "quit           save and stop\n";
}

std::string DeviceRack::execute(std::string_view commandLine) {
    std::istringstream words{std::string(commandLine)};
    std::string verb;
    std::string argument;
    // Only the first two words are read and any more are ignored; the argument is parsed even for
    // verbs that take none.
    words >> verb >> argument;
    if (verb.empty())
        return {};
    const auto id = parseRomIdText(argument);
    if (verb == "touch" || verb == "add") {
        if (!id)
            return "error: a ROM id is 16 hexadecimal digits\n";
        // "touch" lifts the other devices first and "add" keeps them.
        touch(*id, verb == "add");
        return "ok " + romIdText(*id) + " on the reader\n";
    }
    if (verb == "remove" || verb == "lift") {
        // "lift" works like "remove"; with no argument every device is lifted, but an argument
        // that is not a valid id is rejected rather than lifting all.
        if (!argument.empty() && !id)
            return "error: a ROM id is 16 hexadecimal digits\n";
        const bool removed = remove(id);
        return removed ? "ok lifted\n" : "ok nothing to lift\n";
    }
    if (verb == "short") {
        if (argument != "on" && argument != "off")
            return "error: short on|off\n";
        line_.setShorted(argument == "on");
        return "ok line " + std::string(argument == "on" ? "shorted" : "clear") + "\n";
    }
    if (verb == "list")
        return list();
    if (verb == "save") {
        std::string reply;
        for (const auto& problem : saveAll())
            reply += "error: " + problem + "\n";
        // "ok saved" only when no file had a problem; otherwise one error line for each problem.
        return reply.empty() ? "ok saved\n" : reply;
    }
    if (verb == "help")
        return help();
    return "error: unknown command '" + verb + "' (try help)\n";
}

} // namespace tkm::emu
