#pragma once
// The sample Jet files beside the repository (JET_SAMPLES, ../shared/testdata/jet). A test that
// reads them skips when they are missing, unless TKM_REQUIRE_SAMPLES is set (CI sets it): then
// it fails and names the missing file, so that a checkout without them cannot pass unnoticed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tkm::test {

inline bool samplesRequired() {
    const char* value = std::getenv("TKM_REQUIRE_SAMPLES");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

inline std::string shownPath(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

} // namespace tkm::test

// In a test body or SetUp(): skips, or fails when samples are required, if `file` is missing.
#define SKIP_OR_FAIL_WITHOUT_SAMPLE(file)                                                          \
    do {                                                                                           \
        const std::filesystem::path samplePath_(file);                                             \
        if (!std::filesystem::exists(samplePath_)) {                                               \
            if (::tkm::test::samplesRequired())                                                    \
                GTEST_FAIL() << "sample Jet file " << ::tkm::test::shownPath(samplePath_)          \
                             << " not found, and TKM_REQUIRE_SAMPLES is set";                      \
            GTEST_SKIP() << "sample Jet file " << ::tkm::test::shownPath(samplePath_)              \
                         << " not found";                                                          \
        }                                                                                          \
    } while (false)
