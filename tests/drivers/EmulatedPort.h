#pragma once
// A serial adapter emulated on a pseudo-terminal, served by a thread for the test's life.

#include "PtyAdapter.h"

#include <functional>
#include <string>
#include <thread>

namespace tkm::test {

class EmulatedPort {
  public:
    explicit EmulatedPort(sim::OneWireLine& line, emu::PtyAdapterOptions options = {})
        : adapter_(line, options), thread_([this] { adapter_.run(); }) {}
    ~EmulatedPort() { shutDown(); }

    const std::string& path() const { return adapter_.path(); }
    emu::PtyAdapter& adapter() { return adapter_; }
    // Runs `task` on the serving thread, between exchanges.
    void onLine(const std::function<void()>& task) { adapter_.call(task); }
    // The adapter disappears: nothing answers any more.
    void shutDown() {
        if (thread_.joinable()) {
            adapter_.stop();
            thread_.join();
        }
    }

  private:
    emu::PtyAdapter adapter_;
    std::thread thread_;
};

} // namespace tkm::test
