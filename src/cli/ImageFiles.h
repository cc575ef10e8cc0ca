#pragma once
// Whole-file reads and writes for armctl's image and firmware commands.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tkm::cli {

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);

// Writes the bytes to a temporary file beside `path` and renames it over `path`, so that a
// failed write leaves no half-written file. False when that fails.
bool WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes);

} // namespace tkm::cli
