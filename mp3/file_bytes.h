#pragma once
// Reading the few bytes of a stream's structures from a file: exactly so many
// at an offset, and the little-endian numbers of RIFF chunks and APE tags.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/file.h"

namespace coupilo::mp3 {

// Reads exactly `bytes` bytes at `offsetBytes`; anything less is a fault.
inline bool ReadAt(app::File& file, std::uint64_t offsetBytes, std::uint8_t* buffer, std::size_t bytes) {
    if (!file.Seek(offsetBytes)) {
        return false;
    }
    const std::optional<std::size_t> got = file.Read(buffer, bytes);
    return got.has_value() && *got == bytes;
}

inline std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

}  // namespace coupilo::mp3
