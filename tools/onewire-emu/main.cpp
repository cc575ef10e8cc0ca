// onewire-emu: a serial 1-Wire adapter with simulated iButtons, on a pseudo-terminal.
//
//   onewire-emu [--ds1996 FILE] [--ds1977 FILE] [--key ROMID]... [--no-overdrive]
//               [--realtime] [--turnaround MS] [--control FIFO] [--trace]
//
// The first line printed is the terminal's path, for the reader port setting. Commands on
// standard input, or written to the control pipe FIFO, touch and lift devices (type "help"). The
// memory files are written back whenever the host closes the port, on "save", and on quit, SIGINT
// or SIGTERM.

#include "DeviceRack.h"
#include "PtyAdapter.h"
#include "core/Version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>

using namespace tkm;

namespace {

emu::PtyAdapter* servingAdapter = nullptr;

void stopOnSignal(int) {
    if (servingAdapter != nullptr)
        servingAdapter->stop();
}

int usage(const char* problem) {
    if (problem != nullptr)
        std::cerr << "onewire-emu: " << problem << '\n';
    std::cerr << "usage: onewire-emu [--ds1996 FILE] [--ds1977 FILE] [--key ROMID]... "
                 "[--no-overdrive] [--realtime] [--turnaround MS] [--control FIFO] [--trace]\n"
                 "  ROMID: 16 hexadecimal digits as the reader shows them (CRC first, family "
                 "last)\n";
    return 2;
}

void printTrace(bool fromHost, std::span<const uint8_t> bytes) {
    std::string line = fromHost ? "host>" : "<emu ";
    char hex[4];
    for (uint8_t byte : bytes) {
        std::snprintf(hex, sizeof hex, " %02X", byte);
        line += hex;
    }
    std::cerr << line << '\n';
}

std::string countersText(const emu::AdapterCounters& c) {
    char text[256];
    std::snprintf(
        text, sizeof text,
        "bus_s %.6f resets %llu slots %llu overdrive_slots %llu serial_in %llu "
        "serial_out %llu answers %llu lost %llu\n",
        std::chrono::duration<double>(c.busTime).count(), static_cast<unsigned long long>(c.resets),
        static_cast<unsigned long long>(c.slots), static_cast<unsigned long long>(c.overdriveSlots),
        static_cast<unsigned long long>(c.bytesIn), static_cast<unsigned long long>(c.bytesOut),
        static_cast<unsigned long long>(c.answers), static_cast<unsigned long long>(c.lostBytes));
    return text;
}

void reportProblems(const std::vector<std::string>& problems) {
    for (const auto& problem : problems)
        std::cerr << "onewire-emu: " << problem << '\n';
}

} // namespace

int main(int argc, char** argv) {
    sim::SimulatedLine line;
    emu::DeviceRack rack(line);
    emu::PtyAdapterOptions options;
    std::vector<uint64_t> onReader;
    bool trace = false;
    std::string controlPipe;

    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            const bool hasValue = i + 1 < argc;
            if (arg == "--ds1996" && hasValue) {
                rack.addDS1996(argv[++i]);
                onReader.push_back(emu::defaultDs1996Id());
            } else if (arg == "--ds1977" && hasValue) {
                rack.addDS1977(argv[++i]);
                onReader.push_back(emu::defaultDs1977Id());
            } else if (arg == "--key" && hasValue) {
                const auto id = emu::parseRomIdText(argv[++i]);
                if (!id)
                    return usage("a ROM id is 16 hexadecimal digits");
                rack.addKey(*id);
                onReader.push_back(*id);
            } else if (arg == "--no-overdrive") {
                rack.setOverdriveCapable(false);
            } else if (arg == "--realtime") {
                options.realtime = true;
            } else if (arg == "--turnaround" && hasValue) {
                char* end = nullptr;
                const double ms = std::strtod(argv[++i], &end);
                if (end == argv[i] || *end != '\0' || ms < 0 || ms > 1000)
                    return usage("--turnaround takes milliseconds, 0 to 1000");
                options.turnaround = std::chrono::microseconds(static_cast<long>(ms * 1000));
            } else if (arg == "--control" && hasValue) {
                controlPipe = argv[++i];
                if (::mkfifo(controlPipe.c_str(), 0600) != 0 && errno != EEXIST)
                    return usage(("cannot make the control pipe " + controlPipe).c_str());
            } else if (arg == "--trace") {
                trace = true;
            } else if (arg == "--version") {
                std::cout << "onewire-emu " << PackageVersion << '\n';
                return 0;
            } else if (arg == "--help" || arg == "-h") {
                usage(nullptr);
                std::cerr << "commands on standard input:\n" << emu::DeviceRack::help();
                return 0;
            } else {
                return usage(("unknown argument " + arg).c_str());
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "onewire-emu: " << error.what() << '\n';
        return 1;
    }
    // The first device named is on the reader at start; the others wait to be touched.
    if (!onReader.empty())
        rack.touch(onReader.front());

    std::unique_ptr<emu::PtyAdapter> adapter;
    try {
        adapter = std::make_unique<emu::PtyAdapter>(line, options);
    } catch (const std::exception& error) {
        std::cerr << "onewire-emu: " << error.what() << '\n';
        return 1;
    }
    adapter->onHangUp = [&] { reportProblems(rack.saveAll()); };
    if (trace)
        adapter->trace = printTrace;
    servingAdapter = adapter.get();
    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    std::signal(SIGPIPE, SIG_IGN);

    std::cout << adapter->path() << std::endl;
    std::cerr << "onewire-emu: serving " << adapter->path()
              << (options.realtime ? " at real serial and 1-Wire timing" : "") << "; type help\n";

    // Standard input may end at once (started in the background): the adapter serves on.
    // A control pipe serves commands from whoever writes to it, one writer after another.
    std::mutex replyMutex;
    auto serveCommands = [&](std::istream& in) {
        std::string commandLine;
        while (std::getline(in, commandLine)) {
            if (commandLine == "quit" || commandLine == "exit") {
                adapter->stop();
                return false;
            }
            std::string reply;
            adapter->call([&] {
                reply = commandLine == "stats" ? countersText(adapter->counters())
                                               : rack.execute(commandLine);
            });
            std::lock_guard lock(replyMutex);
            std::cout << reply << std::flush;
        }
        return true;
    };
    std::thread(serveCommands, std::ref(std::cin)).detach();
    if (!controlPipe.empty()) {
        std::thread([&] {
            for (;;) {
                std::ifstream pipe(controlPipe); // waits for a writer
                if (!pipe || !serveCommands(pipe))
                    return;
            }
        }).detach();
    }

    adapter->run();
    reportProblems(rack.saveAll());
    // The command reader may still be blocked on standard input: leave without unwinding.
    std::cout.flush();
    std::_Exit(0);
}
