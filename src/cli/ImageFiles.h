#pragma once
// Whole-file reads and writes for armctl's image, firmware and device transfer commands.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tkm::cli {

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path);

// Writes the bytes to a temporary file beside `path` and renames it over `path`, so that a
// failed or killed write leaves no half-written file. False when that fails.
bool writeWholeFile(const std::string& path, std::span<const uint8_t> bytes);

// An image to be written to a device: raises std::invalid_argument ("cannot read FILE",
// "FILE holds N bytes, not SIZE") unless the file holds exactly `size` bytes.
std::vector<uint8_t> readDeviceImage(const std::string& path, std::size_t size);

// Writes an image read from a device to `path` whole or not at all; raises AppError on
// failure.
void writeDeviceImage(const std::string& path, std::span<const uint8_t> image);

} // namespace tkm::cli
