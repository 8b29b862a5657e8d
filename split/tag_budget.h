#pragma once
// What the source's ID3v2 tag may take in memory while its fields are read. A
// frame's size, or what a compressed frame inflates to, is counted as the frame
// would use it; the frames that would take the tag past the budget are left out
// of a copy of the tag, and the fields are read from that copy. The declared
// sizes of compressed frames are never trusted, and nothing larger than the
// budget is ever held.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace coupilo::split {

inline constexpr std::uint64_t kTagBudgetBytes = std::uint64_t{64} << 20;  // covers included

struct SkippedTagFrame {
    std::string id;                 // "TIT2", "APIC", ...; "ID3v2" for the whole tag
    std::uint64_t claimedBytes = 0; // what the frame declares it takes
    bool operator==(const SkippedTagFrame&) const = default;
};

struct BudgetedTag {
    // The tag at the file's start without the frames past the budget, when some
    // are; none when the tag can be read from the file as it stands.
    std::optional<std::vector<std::uint8_t>> rebuilt;
    std::vector<SkippedTagFrame> skipped;
};

// Walks the frames of the ID3v2 tag at the start of `source` as the tag reader
// does (versions 2.2 to 2.4, unsynchronisation, compression, the data length
// indicator) and keeps them while their total stays within `budgetBytes`.
BudgetedTag BudgetId3v2Tag(const std::filesystem::path& source, std::uint64_t budgetBytes = kTagBudgetBytes);

}  // namespace coupilo::split
