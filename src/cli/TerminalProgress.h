#pragma once
// Progress of a long transfer for armctl.

#include <iostream>
#include <string>
#include <unistd.h>

namespace tkm::cli {

// A progress line on standard error, redrawn in place.
// Only a terminal gets the line redrawn; a log gets the final state.
class TerminalProgress {
  public:
    TerminalProgress(std::string what, int total)
        : what_(std::move(what)), total_(total), terminal_(::isatty(2) == 1) {
        draw();
    }
    ~TerminalProgress() {
        if (!terminal_) {
            terminal_ = true;
            draw();
        }
        std::cerr << '\n';
    }
    void step() {
        if (done_ < total_)
            ++done_;
        draw();
    }

  private:
    void draw() {
        const int percent = 100 * done_ / total_;
        if (!terminal_ || percent == shownPercent_)
            return;
        shownPercent_ = percent;
        std::cerr << '\r' << what_ << ' ' << percent << "% (" << done_ << '/' << total_ << ')'
                  << std::flush;
    }

    std::string what_;
    int total_;
    bool terminal_;
    int done_ = 0;
    int shownPercent_ = -1;
};

} // namespace tkm::cli
