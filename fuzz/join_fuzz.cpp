// The whole join on arbitrary bytes: one to four inputs cut from the fuzz
// input, joined against the in-memory page into a scratch folder. Any readable
// file is copied, so the run must complete, and the destination must be, input
// after input, the bytes from its first frame header after its leading ID3v2
// tags (or inside a RIFF file's data chunk), past an Info frame there, up to the
// tags at its end. The inputs stay unchanged and no descriptor is left open.
#include <fuzzer/FuzzedDataProvider.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "join/join_messages.h"
#include "join/join_worker.h"
#include "mp3/frame_chain.h"
#include "mp3/frame_header.h"
#include "mp3/trailing_tags.h"
#include "support/fake_page.h"

namespace {

namespace fs = std::filesystem;
namespace mp3 = coupilo::mp3;
using coupilo::app::RunOutcome;
using coupilo::fuzz::Check;
using Bytes = std::vector<std::uint8_t>;

const fs::path& ScratchFolder() { return coupilo::fuzz::ScratchFolder("join-fuzz"); }

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's content, and stops the run if any of it could not be written, so that a full
// disk is not taken for a join that went wrong.
void WriteAll(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream's buffer, so an error that shows up only then is still seen by
    // the check below.
    out.close();
    Check(static_cast<bool>(out), "an input can be written");
}

// Reads four bytes as a big-endian word, the form the header functions take: FF FB 90 00 gives
// 0xFFFB9000. The caller must make sure that at + 4 does not pass the end.
std::uint32_t WordAt(const Bytes& b, std::uint64_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

// In an MPEG audio header the layer bits 01 stand for Layer III, 10 for Layer II and 11 for Layer
// I.
bool IsLayerIII(std::uint32_t w) { return mp3::IsFrameHeader(w) && mp3::LayerBitsOf(w) == 1; }

// Steps over the ID3v2 tags that stand one after another at the start and returns the offset after
// the last whole one, 0 when there is none. `at` grows only by spans that fit, so the unsigned
// difference from the size cannot wrap.
std::uint64_t TagsEnd(const Bytes& b) {
    std::uint64_t at = 0;
    while (b.size() - at >= 10) {
        const std::uint8_t* h = b.data() + at;
        // In an ID3v2 header neither version byte is FF, and the four size bytes keep their top
        // bit clear; anything else is content, not a tag.
        if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF || h[6] >= 0x80 || h[7] >= 0x80 ||
            h[8] >= 0x80 || h[9] >= 0x80) {
            break;
        }
        // The size holds seven bits a byte and leaves out the 10-byte header and the optional
        // 10-byte footer. Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so a span of 267, or 277
        // with the footer flag.
        const std::uint64_t span = 10 + ((std::uint64_t{h[6]} << 21) | (std::uint64_t{h[7]} << 14) |
                                         (std::uint64_t{h[8]} << 7) | h[9]) + ((h[5] & 0x10) ? 10 : 0);
        // A tag that claims more than the file holds is not skipped: the kept part may then start
        // inside it.
        if (span > b.size() - at) {
            break;
        }
        at += span;
    }
    return at;
}

std::uint32_t Little32(const Bytes& b, std::uint64_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

// A RIFF WAVE file's "data" chunk, cut at the end of the file; else the file.
std::pair<std::uint64_t, std::uint64_t> DataChunk(const Bytes& b) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVE", 4) != 0) {
        return {0, b.size()};
    }
    for (std::uint64_t at = 12; b.size() - at >= 8;) {
        const std::uint64_t body = Little32(b, at + 4);
        if (std::memcmp(&b[at], "data", 4) == 0) {
            return {at + 8, std::min<std::uint64_t>(b.size(), at + 8 + body)};
        }
        // RIFF pads an odd chunk body with one byte, so a body of 5 moves on by 8 + 5 + 1 = 14.
        // The sum is taken in 64 bits and cannot overflow; the test below leaves before b.size() -
        // at could wrap.
        at += 8 + body + (body & 1);
        if (at > b.size()) {
            break;
        }
    }
    return {0, b.size()};
}

// Compares MPEG version, layer and sample rate. Bit rate, padding and channel mode may differ
// between frames of one stream, so they are left out.
bool SameFormat(std::uint32_t a, std::uint32_t b) {
    return ((a >> 19) & 3) == ((b >> 19) & 3) && ((a >> 17) & 3) == ((b >> 17) & 3) &&
           ((a >> 10) & 3) == ((b >> 10) & 3);
}

// The part of an input that goes into the joined file; the tags at its end as
// the engine's own unit (tested on its own) finds them.
std::pair<std::uint64_t, std::uint64_t> Kept(const Bytes& b, const std::string& path) {
    const auto [dataStart, dataEnd] = DataChunk(b);
    const std::uint64_t tagsEnd = dataStart == 0 ? TagsEnd(b) : dataStart;
    std::uint64_t end = dataEnd;
    if (b.size() > 128) {
        std::optional<coupilo::app::File> file = coupilo::app::File::OpenForReading(path);
        Check(file.has_value(), "an input opens");
        const std::optional<std::uint64_t> tail = mp3::TrailingTagsStart(*file, tagsEnd, dataEnd);
        Check(tail.has_value() && *tail >= tagsEnd && *tail <= dataEnd, "the tags at the end");
        end = *tail;
    }
    // The stream starts at the first header that the frames after it confirm.
    const mp3::HeaderWordAt wordAt = [&b, end](std::uint64_t at) -> std::optional<mp3::FrameHeader> {
        return at + 4 <= end ? WordAt(b, at) : 0;
    };
    std::uint64_t first = tagsEnd;
    while (first + 4 <= end && !(mp3::IsFrameHeader(WordAt(b, first)) &&
                                 mp3::CheckFrameChain(WordAt(b, first), first, end, wordAt) ==
                                     mp3::ChainCheck::Chained)) {
        ++first;
    }
    if (first + 4 > end) {
        return {tagsEnd, end};  // no header: kept from after the leading tags
    }
    const std::uint32_t h = WordAt(b, first);
    const std::size_t probe = static_cast<std::size_t>(std::min<std::uint64_t>(42, end - first));
    const std::optional<std::uint32_t> length = mp3::LayerIIIFrameBytes(h);
    if (!IsLayerIII(h) || !length || !mp3::IsInfoFrame(&b[first], probe)) {
        return {first, end};
    }
    const std::uint64_t next = first + *length;
    if (next == end) {
        return {next, end};
    }
    if (next + 4 <= end && mp3::IsFrameHeader(WordAt(b, next)) && SameFormat(WordAt(b, next), h)) {
        return {next, end};
    }
    for (std::uint64_t p = first + 4; p + 4 <= end; ++p) {
        if (mp3::IsFrameHeader(WordAt(b, p)) && SameFormat(WordAt(b, p), h)) {
            return {p, end};
        }
    }
    return {first, end};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int count = in.ConsumeIntegralInRange<int>(1, 4);
    std::vector<Bytes> contents;
    for (int i = 0; i < count; ++i) {
        // The last input takes all that remains, so it needs no length of its own. The make_seeds
        // function JoinRequest mirrors this order of reads.
        const std::size_t length = i + 1 == count ? in.remaining_bytes()
                                                  : in.ConsumeIntegralInRange<std::size_t>(0, in.remaining_bytes());
        contents.push_back(in.ConsumeBytes<std::uint8_t>(length));
    }
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back((ScratchFolder() / ("input" + std::to_string(i) + ".mp3")).string());
        WriteAll(paths.back(), contents[static_cast<std::size_t>(i)]);
    }
    const fs::path destination = ScratchFolder() / "joined.mp3";

    coupilo::test::FakePage page(coupilo::join::kJoinIdleCaption);
    coupilo::join::JoinRequest request;
    request.destination = destination;
    request.inputs.assign(paths.begin(), paths.end());
    // Counted after the input files are closed, so a difference after the run comes from the join
    // alone.
    const int descriptors = coupilo::fuzz::OpenDescriptors();
    const RunOutcome outcome = coupilo::join::JoinWorker(request, page);
    Check(coupilo::fuzz::OpenDescriptors() == descriptors, "no descriptor left open");
    Check(outcome == RunOutcome::Completed, "readable inputs join completely");
    const coupilo::join::JoinMessage done = coupilo::join::JoinMessageFor(coupilo::join::JoinMessageId::Completed);
    Check(page.Messages().size() == 1 && page.Messages()[0].text == done.text, "the completion message");
    Check(page.CurrentCaption() == coupilo::join::kJoinIdleCaption && page.ChildrenEnabled(), "the page is idle");

    Bytes expected;
    for (int i = 0; i < count; ++i) {
        const Bytes& b = contents[static_cast<std::size_t>(i)];
        // Checked before Kept, which reads the tags at the end from the file but all else from
        // `b`; the two must hold the same bytes.
        Check(ReadAll(paths[static_cast<std::size_t>(i)]) == b, "the inputs are unchanged");
        const auto [start, end] = Kept(b, paths[static_cast<std::size_t>(i)]);
        expected.insert(expected.end(), b.begin() + static_cast<long>(start), b.begin() + static_cast<long>(end));
    }
    Check(ReadAll(destination) == expected, "each input from after its tags and header frame to its trailer");
    // The same names serve the next fuzz input, so a joined file left behind could pass for that
    // run's result.
    std::error_code ignored;
    for (const std::string& path : paths) {
        fs::remove(path, ignored);
    }
    fs::remove(destination, ignored);
    return 0;
}
