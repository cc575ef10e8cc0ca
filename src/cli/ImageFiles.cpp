/*
 * Moves whole files between disk and memory for armctl's image commands. Reads return the file's
 * complete bytes, and writes go through writeFileAtomically so the target is replaced whole. The
 * general helpers report trouble with an empty optional or false. The device helpers raise
 * exceptions instead, and readDeviceImage also requires an exact byte count.
 */
#include "cli/ImageFiles.h"

#include "core/AtomicFile.h"
#include "core/Errors.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tkm::cli {

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path) {
    std::error_code error;
    // The error_code overload keeps a missing path or a directory from throwing; both give an
    // empty result.
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // Only a hard read error counts. Reaching the end of the file is the normal way the copy
    // stops.
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool writeWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
    try {
        writeFileAtomically(path, bytes);
        return true;
    } catch (const AppError&) {
        return false;
    }
}

std::vector<uint8_t> readDeviceImage(const std::string& path, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::invalid_argument("cannot read " + path);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // A 100-byte file asked for as 128 bytes raises "FILE holds 100 bytes, not 128".
    if (image.size() != size)
        throw std::invalid_argument(path + " holds " + std::to_string(image.size()) +
                                    " bytes, not " + std::to_string(size));
    return image;
}

void writeDeviceImage(const std::string& path, std::span<const uint8_t> image) {
    try {
        writeFileAtomically(path, image);
    } catch (const FileWriteError&) {
        throw AppError("cannot write " + path);
    }
}

} // namespace tkm::cli
