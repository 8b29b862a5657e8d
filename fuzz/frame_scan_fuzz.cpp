// The first-frame scan and the ID3 trailer on arbitrary bytes. Every answer of
// the engine is checked against a scan computed here on the bytes themselves:
// the leading ID3v2 tags stepped over, 1004-byte windows 1000 bytes apart, the
// "Xing" and "VBRI" search over each window before its header search, the first
// header deciding, and the facts read from the audio frame after an Info frame.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "app/file.h"
#include "app/property_list.h"
#include "fuzz_file.h"
#include "mp3/frame_chain.h"
#include "mp3/frame_header.h"
#include "mp3/id3_tag.h"
#include "mp3/stream_analysis.h"

namespace {

using coupilo::fuzz::Check;
using coupilo::mp3::AnalysisOutcome;

constexpr std::size_t kWindowBytes = 1004;
constexpr std::size_t kStepBytes = 1000;

std::uint32_t WordAt(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

bool HeaderTest(std::uint32_t w) {
    return ((w >> 21) & 0x7FF) == 0x7FF && ((w >> 12) & 15) != 15 && ((w >> 10) & 3) != 3 &&
           ((w >> 19) & 3) != 1 && ((w >> 17) & 3) != 0 && (w & 3) != 2;
}

int KbpsOf(std::uint32_t w) {
    static constexpr int kMpeg1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kMpeg2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const unsigned index = (w >> 12) & 15;
    return ((w >> 19) & 3) == 3 ? kMpeg1[index] : kMpeg2[index];
}

// Offset after the leading ID3v2 tags: each "ID3", versions below FF, a flag
// byte, four size bytes below 80 (7 bits each); 10 + size, + 10 with the footer
// flag; a tag that runs past the end is not stepped over.
std::uint64_t TagsEnd(const std::uint8_t* data, std::size_t size) {
    std::uint64_t at = 0;
    while (size - at >= 10) {
        const std::uint8_t* h = data + at;
        if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF || h[6] >= 0x80 ||
            h[7] >= 0x80 || h[8] >= 0x80 || h[9] >= 0x80) {
            break;
        }
        const std::uint64_t body = (std::uint64_t{h[6]} << 21) | (std::uint64_t{h[7]} << 14) |
                                   (std::uint64_t{h[8]} << 7) | h[9];
        const std::uint64_t span = 10 + body + ((h[5] & 0x10) ? 10 : 0);
        if (span > size - at) {
            break;
        }
        at += span;
    }
    return at;
}

int SamplingRateOf(std::uint32_t w) {
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const unsigned index = (w >> 10) & 3;
    if (index == 3) {
        return 0;
    }
    switch ((w >> 19) & 3) {
        case 3: return kRates[index];
        case 2: return kRates[index] / 2;
        case 0: return kRates[index] / 4;
        default: return 0;
    }
}

bool SameFormat(std::uint32_t a, std::uint32_t b) {
    return ((a >> 19) & 3) == ((b >> 19) & 3) && ((a >> 17) & 3) == ((b >> 17) & 3) &&
           ((a >> 10) & 3) == ((b >> 10) & 3);
}

// An Info frame: a Layer III header, "Xing" or "Info" after the
// side information (17 or 32 bytes for MPEG-1, 9 or 17 for the others, mono
// first), 2 bytes later when a CRC follows the header or just there, or "VBRI"
// 32 bytes after the header; all within the first 42 bytes and the file.
bool IsInfoFrameAt(const std::uint8_t* data, std::size_t size, std::uint64_t at) {
    const std::uint32_t w = WordAt(data + at);
    if (((w >> 17) & 3) != 1) {
        return false;
    }
    const std::uint64_t available = std::min<std::uint64_t>(42, size - at);
    auto markerAt = [&](std::uint64_t offset, const char* marker) {
        return offset + 4 <= available && std::memcmp(data + at + offset, marker, 4) == 0;
    };
    const bool mono = ((w >> 6) & 3) == 3;
    const std::uint64_t side = ((w >> 19) & 3) == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const bool crc = ((w >> 16) & 1) == 0;
    for (const char* marker : {"Xing", "Info"}) {
        if (markerAt(4 + side + (crc ? 2 : 0), marker) || (crc && markerAt(4 + side, marker))) {
            return true;
        }
    }
    return markerAt(36, "VBRI");
}

// The header whose facts the analysis reports for a first frame at `at`: the
// audio frame after an Info frame, all looked for before the ID3v1 trailer.
std::uint32_t AudioWord(const std::uint8_t* data, std::size_t size, std::uint64_t at) {
    const std::uint32_t w = WordAt(data + at);
    const std::uint64_t end = size >= 128 && std::memcmp(data + size - 128, "TAG", 3) == 0 ? size - 128 : size;
    if (at >= end || end - at < 4 || ((w >> 12) & 15) == 0 || !IsInfoFrameAt(data, end, at)) {
        return w;  // free format has no frame length to step over
    }
    const int rate = SamplingRateOf(w);
    const std::uint64_t length = (((w >> 19) & 3) == 3 ? 144000u : 72000u) * static_cast<unsigned>(KbpsOf(w)) /
                                     static_cast<unsigned>(rate) + ((w >> 9) & 1);
    const std::uint64_t next = at + length;
    if (next + 4 <= end && HeaderTest(WordAt(data + next)) && SameFormat(WordAt(data + next), w)) {
        return WordAt(data + next);
    }
    if (next == end) {
        return w;
    }
    for (std::uint64_t p = at + 4; p + 4 <= end; ++p) {
        if (HeaderTest(WordAt(data + p)) && SameFormat(WordAt(data + p), w)) {
            return WordAt(data + p);
        }
    }
    return w;
}

// Whether the frames after the header at `at` confirm it as the stream's start,
// before the ID3v1 trailer: the chain rule itself is the engine's
// (CheckFrameChain, tested on its own); what the scan does with it is modelled
// here.
bool Chained(const std::uint8_t* data, std::size_t size, std::uint64_t at, std::uint32_t w) {
    const std::uint64_t end = size >= 128 && std::memcmp(data + size - 128, "TAG", 3) == 0 ? size - 128 : size;
    const coupilo::mp3::HeaderWordAt wordAt = [&](std::uint64_t p) -> std::optional<coupilo::mp3::FrameHeader> {
        return p < end && end - p >= 4 ? WordAt(data + p) : 0u;
    };
    return coupilo::mp3::CheckFrameChain(w, at, end, wordAt) == coupilo::mp3::ChainCheck::Chained;
}

// An Info frame whose length ends the audio, before the ID3v1 trailer.
bool InfoFrameEndsTheAudio(const std::uint8_t* data, std::size_t size, std::uint64_t at, std::uint32_t w) {
    const std::uint64_t end = size >= 128 && std::memcmp(data + size - 128, "TAG", 3) == 0 ? size - 128 : size;
    const std::optional<std::uint32_t> length = coupilo::mp3::LayerIIIFrameBytes(w);
    return length && at + *length == end && IsInfoFrameAt(data, end, at);
}

struct Expected {
    AnalysisOutcome outcome = AnalysisOutcome::NoFrameFound;
    std::uint64_t offset = 0;
    std::uint32_t word = 0;       // the first header
    std::uint32_t audioWord = 0;  // the header the facts come from
    std::uint64_t readEnd = 0;  // end of the bytes the windows examined
};

Expected ReferenceScan(const std::uint8_t* data, std::size_t size) {
    Expected e;
    for (std::uint64_t start = TagsEnd(data, size); start < size; start += kStepBytes) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, size - start));
        if (n < 4) {
            return e;
        }
        const std::size_t last = n == kWindowBytes ? kStepBytes - 1 : n - 4;
        e.readEnd = start + last + 4;
        for (std::size_t p = 0; p <= last; ++p) {
            if (std::memcmp(data + start + p, "Xing", 4) == 0 || std::memcmp(data + start + p, "VBRI", 4) == 0) {
                e.outcome = AnalysisOutcome::XingFound;
                return e;
            }
        }
        for (std::size_t p = 0; p <= last; ++p) {
            const std::uint32_t w = WordAt(data + start + p);
            if (HeaderTest(w) && Chained(data, size, start + p, w)) {
                e.outcome = ((w >> 17) & 3) == 1 ? AnalysisOutcome::Found : AnalysisOutcome::NotLayerIII;
                e.offset = start + p;
                e.word = w;
                e.audioWord = e.outcome == AnalysisOutcome::Found ? AudioWord(data, size, e.offset) : w;
                if (e.outcome == AnalysisOutcome::Found && InfoFrameEndsTheAudio(data, size, e.offset, w)) {
                    e.outcome = AnalysisOutcome::NoFrameFound;  // an Info frame alone holds no audio
                }
                return e;
            }
        }
        if (n < kWindowBytes) {
            return e;
        }
    }
    return e;
}

void CheckScan(const coupilo::fuzz::MemoryFile& memory, const std::uint8_t* data, std::size_t size) {
    namespace mp3 = coupilo::mp3;
    const Expected expected = ReferenceScan(data, size);

    std::optional<coupilo::app::File> file = coupilo::app::File::OpenForReading(memory.Path());
    Check(file.has_value(), "the input file opens");
    const mp3::FrameSearch search = mp3::ScanForFirstFrame(*file);
    Check(search.outcome == AnalysisOutcome::Found || search.outcome == AnalysisOutcome::XingFound ||
              search.outcome == AnalysisOutcome::NotLayerIII ||
              search.outcome == AnalysisOutcome::NoFrameFound,
          "the outcome is one of the four");
    Check(search.outcome == expected.outcome, "the scan's outcome matches the reference scan");
    if (search.outcome == AnalysisOutcome::Found) {
        const std::uint64_t at = search.facts.firstFrameOffset;
        Check(at == expected.offset, "the first frame is the reference's");
        Check(at + 4 <= size, "the first frame lies inside the file");
        const std::uint32_t w = WordAt(data + at);
        Check(mp3::IsFrameHeader(w) && HeaderTest(w), "a header stands at the first frame");
        Check(mp3::LayerBitsOf(w) == 1, "the first frame is Layer III");
        const std::uint32_t a = expected.audioWord;
        Check(search.facts.bitRateIndex == static_cast<int>((a >> 12) & 15), "the bit-rate index");
        Check(search.facts.bitRateKbps == KbpsOf(a), "the bit rate in kbps");
        Check(static_cast<unsigned>(search.facts.version) == ((a >> 19) & 3) &&
                  static_cast<unsigned>(search.facts.layerBits) == ((a >> 17) & 3) &&
                  static_cast<unsigned>(search.facts.samplingRateIndex) == ((a >> 10) & 3) &&
                  static_cast<unsigned>(search.facts.channelMode) == ((a >> 6) & 3),
              "the stream's format is the audio frame's");
        Check(a == w || IsInfoFrameAt(data, size, at), "facts from another frame only after an Info frame");
        const std::uint64_t from = TagsEnd(data, size);
        for (std::uint64_t p = from; p + 4 <= expected.readEnd; ++p) {
            Check(std::memcmp(data + p, "Xing", 4) != 0 && std::memcmp(data + p, "VBRI", 4) != 0,
                  "no Xing or VBRI in the windows read");
        }
        Check(file->Position() == at, "the file is left at the first frame");
    }
    // IsFrameHeader agrees with the six conditions at every position.
    for (std::size_t p = 0; p + 4 <= std::min<std::size_t>(size, 64); ++p) {
        const std::uint32_t w = WordAt(data + p);
        Check(mp3::IsFrameHeader(w) == HeaderTest(w), "IsFrameHeader is the six conditions");
        if (HeaderTest(w)) {
            const std::optional<std::uint32_t> length = mp3::LayerIIIFrameBytes(w);
            Check(!length || (*length > 0 && *length <= 1441), "a Layer III frame length in range");
            Check(mp3::XingOffsetIn(w) <= 38, "the Info offset lies in the frame");
            Check(mp3::IsInfoFrame(data + p, std::min<std::size_t>(42, size - p)) ==
                      IsInfoFrameAt(data, size, p),
                  "IsInfoFrame finds the markers where encoders write them");
        }
    }

    // The same scan through the property list: the three facts at the tail in
    // the order 2, 1, 3, or an untouched list on a refusal.
    coupilo::app::PropertyList* list = coupilo::app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
    std::optional<coupilo::app::File> again = coupilo::app::File::OpenForReading(memory.Path());
    Check(again.has_value(), "the input file opens again");
    const AnalysisOutcome stored = mp3::FindFirstFrame(*again, list);
    Check(stored == expected.outcome, "FindFirstFrame answers as the scan");
    const auto* index = static_cast<const coupilo::app::StreamValue*>(
        coupilo::app::FindProperty(list, coupilo::app::KEY_BIT_RATE_INDEX));
    const auto* kbps = static_cast<const coupilo::app::StreamValue*>(
        coupilo::app::FindProperty(list, coupilo::app::KEY_BIT_RATE));
    const auto* first = static_cast<const coupilo::app::StreamValue*>(
        coupilo::app::FindProperty(list, coupilo::app::KEY_FIRST_FRAME));
    if (stored == AnalysisOutcome::Found) {
        Check(index && kbps && first, "the three facts are stored");
        Check(*index == ((expected.audioWord >> 12) & 15) && *kbps == KbpsOf(expected.audioWord) &&
                  *first == static_cast<coupilo::app::StreamValue>(expected.offset),
              "the stored facts are the scan's");
    } else {
        Check(!index && !kbps && !first, "a refusal stores nothing");
    }
    coupilo::app::DestroyPropertyList(list);
}

void CheckTrailer(const coupilo::fuzz::MemoryFile& memory, const std::uint8_t* data, std::size_t size) {
    namespace mp3 = coupilo::mp3;
    std::optional<coupilo::app::File> file = coupilo::app::File::OpenForReading(memory.Path());
    Check(file.has_value(), "the input file opens for the tag");
    mp3::Id3v1Tag tag;
    tag.bytes.fill(0xAA);
    const int result = mp3::ReadId3v1Tag(*file, tag);
    const bool longEnough = size >= 128;
    const bool present = longEnough && std::memcmp(data + size - 128, "TAG", 3) == 0;
    Check(result == (longEnough ? 1 : 0), "ReadId3v1Tag answers 1 from 128 bytes on");
    Check(tag.IsPresent() == present, "a tag exactly when the last 128 bytes begin with TAG");
    if (present) {
        Check(std::memcmp(tag.bytes.data(), data + size - 128, 128) == 0, "the tag is the last 128 bytes");
    }
    if (result == 1) {
        Check(file->Position() == size, "the file is left at its end");
    }
    const std::optional<std::uint64_t> audioEnd = mp3::AudioEndOffset(*file, size);
    Check(audioEnd == (present ? size - 128 : size), "the audio ends where the trailer begins");
    Check(mp3::SkipId3v2Tags(*file, size) == TagsEnd(data, size), "the leading ID3v2 tags");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static coupilo::fuzz::MemoryFile memory("frame_scan");
    memory.Fill(data, size);
    CheckScan(memory, data, size);
    CheckTrailer(memory, data, size);
    return 0;
}
