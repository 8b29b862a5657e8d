#include "mp3/stream_report.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "mp3/audio_extent.h"
#include "mp3/cbr_time_map.h"
#include "mp3/frame_chain.h"
#include "mp3/id3_tag.h"

namespace coupilo::mp3 {
namespace {

constexpr int kLayerBitsIII = 1;
constexpr std::size_t kChunkBytes = 64 * 1024;
// The header frame's fields reach at most: the side information (32), the CRC
// (2), the Xing fields (120) and a 9-character encoder name.
constexpr std::size_t kHeaderFrameProbeBytes = 4 + 32 + 2 + 120 + 9;
constexpr std::size_t kEncoderChars = 9;

// Reads a file through one buffer, for the walks that look at a few bytes at
// many places in a row.
class ChunkReader {
public:
    ChunkReader(app::File& file, std::uint64_t sizeBytes) : m_file(file), m_size(sizeBytes) {}

    // The `count` bytes at `offset`, or null when they lie past the end or a read
    // fails (then Failed() tells which). `count` is at most kChunkBytes.
    const std::uint8_t* At(std::uint64_t offset, std::size_t count) {
        if (offset > m_size || m_size - offset < count) {
            return nullptr;
        }
        if (offset < m_start || offset + count > m_start + m_buffer.size()) {
            m_buffer.resize(kChunkBytes);
            if (!m_file.Seek(offset)) {
                m_failed = true;
                return nullptr;
            }
            const std::optional<std::size_t> got = m_file.Read(m_buffer.data(), m_buffer.size());
            if (!got || *got < count) {
                m_failed = true;  // the file is shorter than it said
                m_buffer.clear();
                return nullptr;
            }
            m_buffer.resize(*got);
            m_start = offset;
        }
        return m_buffer.data() + (offset - m_start);
    }
    bool Failed() const { return m_failed; }

private:
    app::File& m_file;
    std::uint64_t m_size;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_start = 0;
    bool m_failed = false;
};

bool IsLayerIII(FrameHeader w) { return IsFrameHeader(w) && LayerBitsOf(w) == kLayerBitsIII; }

// Version, layer and sampling-rate index: what stays the same from frame to
// frame of one stream.
bool SameStream(FrameHeader a, FrameHeader b) {
    constexpr FrameHeader kStreamBits = 0xFFFE'0C00;
    return (a & kStreamBits) == (b & kStreamBits);
}

std::optional<FrameHeader> HeaderAt(ChunkReader& reader, std::uint64_t offset) {
    const std::uint8_t* bytes = reader.At(offset, 4);
    if (bytes == nullptr) {
        return std::nullopt;
    }
    return ReadFrameHeader(bytes);
}

// Whether the Layer III header `w` at `offset` starts the stream, as every
// intake decides (CheckFrameChain). Random bytes of other data (PCM, Ogg,
// Layer II) pass the header test now and then, and one successor by chance too.
bool IsConfirmed(ChunkReader& reader, FrameHeader w, std::uint64_t offset, std::uint64_t audioEnd) {
    const HeaderWordAt wordAt = [&](std::uint64_t at) -> std::optional<FrameHeader> {
        if (at >= audioEnd || audioEnd - at < 4) {
            return FrameHeader{0};
        }
        return HeaderAt(reader, at);
    };
    return CheckFrameChain(w, offset, audioEnd, wordAt) == ChainCheck::Chained;
}

std::uint32_t BigEndian32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

std::string PrintableName(const std::uint8_t* at, std::size_t count) {
    std::string name;
    for (std::size_t i = 0; i < count && at[i] >= 0x20 && at[i] < 0x7F; ++i) {
        name += static_cast<char>(at[i]);
    }
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return name;
}

// The Xing, Info or VBRI fields of the frame at `frame`, of which `available`
// bytes were read.
std::optional<HeaderFrameFacts> ReadHeaderFrame(const std::uint8_t* frame, std::size_t available) {
    if (!IsInfoFrame(frame, available)) {
        return std::nullopt;
    }
    const FrameHeader w = ReadFrameHeader(frame);
    // "Xing" or "Info" after the side information, or 2 bytes earlier in a
    // frame with a CRC, as lame -p writes it.
    std::optional<std::size_t> xing;
    for (const std::size_t at : {XingOffsetIn(w), XingOffsetIn(w) - 2}) {
        if (at + 4 <= available && (std::memcmp(frame + at, "Xing", 4) == 0 ||
                                    std::memcmp(frame + at, "Info", 4) == 0)) {
            xing = at;
            break;
        }
    }
    if (xing) {
        const std::size_t marker = *xing;
        HeaderFrameFacts facts;
        facts.kind.assign(reinterpret_cast<const char*>(frame + marker), 4);
        std::size_t at = marker + 4;
        if (at + 4 > available) {
            return facts;
        }
        const std::uint32_t flags = BigEndian32(frame + at);
        at += 4;
        if ((flags & 1) != 0 && at + 4 <= available) {
            facts.frames = BigEndian32(frame + at);
            at += 4;
        }
        if ((flags & 2) != 0 && at + 4 <= available) {
            facts.bytes = BigEndian32(frame + at);
            at += 4;
        }
        at += (flags & 4) != 0 ? 100 : 0;
        at += (flags & 8) != 0 ? 4 : 0;
        if (at + kEncoderChars <= available) {
            facts.encoder = PrintableName(frame + at, kEncoderChars);
        }
        return facts;
    }
    // VBRI: version, delay and quality (2 bytes each), then bytes and frames.
    HeaderFrameFacts facts;
    facts.kind = "VBRI";
    if (kVbriOffsetBytes + 18 <= available) {
        facts.bytes = BigEndian32(frame + kVbriOffsetBytes + 10);
        facts.frames = BigEndian32(frame + kVbriOffsetBytes + 14);
    }
    return facts;
}

}  // namespace

StreamReport DescribeStream(app::File& file, bool countFrames,
                            std::optional<std::uint64_t> firstFrameBytes) {
    StreamReport report;
    report.status = StreamReportStatus::ReadError;
    const std::optional<std::uint64_t> size = file.Size();
    if (!size) {
        return report;
    }
    report.sizeBytes = *size;
    bool id3v2Failed = false;
    report.id3v2Bytes = SkipId3v2Tags(file, *size, &id3v2Failed);
    Id3v1Tag trailer;
    const std::optional<std::uint64_t> audioEnd = AudioEndOffset(file, *size, &trailer);
    if (id3v2Failed || !audioEnd) {
        return report;
    }
    if (trailer.IsPresent()) {
        report.id3v1 = ReadId3v1Fields(trailer);
    }
    report.audioEndOffset = std::max(*audioEnd, report.id3v2Bytes);

    ChunkReader reader(file, report.audioEndOffset);
    const std::uint64_t searchEnd =
        std::min(report.audioEndOffset, report.id3v2Bytes + kLayerIIISearchBytes);
    std::optional<std::uint64_t> first;
    if (firstFrameBytes && *firstFrameBytes < report.audioEndOffset) {
        const std::optional<FrameHeader> w = HeaderAt(reader, *firstFrameBytes);
        if (reader.Failed()) {
            return report;
        }
        if (w && IsLayerIII(*w)) {
            first = *firstFrameBytes;
        }
    }
    for (std::uint64_t at = report.id3v2Bytes; at + 4 <= searchEnd && !first; ++at) {
        const std::optional<FrameHeader> w = HeaderAt(reader, at);
        if (w && IsLayerIII(*w) && IsConfirmed(reader, *w, at, report.audioEndOffset)) {
            first = at;
        }
        if (reader.Failed()) {
            return report;
        }
    }
    if (!first) {
        report.status = StreamReportStatus::NoLayerIII;
        return report;
    }
    report.firstFrameOffset = *first;
    report.audioStartOffset = *first;

    std::array<std::uint8_t, kHeaderFrameProbeBytes> probe{};
    const std::size_t probeBytes = static_cast<std::size_t>(
        std::min<std::uint64_t>(probe.size(), report.audioEndOffset - *first));
    const std::uint8_t* frame = reader.At(*first, probeBytes);
    if (frame == nullptr) {
        return report;
    }
    std::copy_n(frame, probeBytes, probe.begin());
    report.headerFrame = ReadHeaderFrame(probe.data(), probeBytes);
    // The audio starts after an Info frame, as the split and the join find it;
    // a header frame with nothing after it stands for the audio itself. It ends
    // where the tags after it begin (APE, Lyrics3, an ID3v2 with its footer),
    // before the ID3v1 trailer.
    const std::optional<AudioExtent> extent =
        FindAudioExtent(file, *first, report.audioEndOffset, trailer);
    if (!extent) {
        return report;
    }
    // An Info frame with no frame after it holds no audio: no stream.
    if (extent->startBytes >= extent->searchEndBytes && extent->startBytes > *first) {
        report.status = StreamReportStatus::NoLayerIII;
        return report;
    }
    report.audioStartOffset = extent->startBytes;
    report.audioHeader = IsLayerIII(extent->audioHeader) ? extent->audioHeader : ReadFrameHeader(probe.data());
    report.audioEndOffset = std::max(extent->searchEndBytes, report.audioStartOffset);
    ChunkReader audioReader(file, report.audioEndOffset);

    // Whole frames of the stream, one after another from the audio start.
    for (std::uint64_t at = report.audioStartOffset; countFrames && at + 4 <= report.audioEndOffset;) {
        const std::optional<FrameHeader> w = HeaderAt(audioReader, at);
        if (!w || !IsLayerIII(*w) || !SameStream(*w, report.audioHeader)) {
            break;
        }
        const std::optional<std::uint32_t> length = LayerIIIFrameBytes(*w);
        if (!length || at + *length > report.audioEndOffset) {
            break;
        }
        ++report.frames;
        at += *length;
    }
    if (audioReader.Failed()) {
        return report;
    }
    report.status = StreamReportStatus::Described;
    return report;
}

int ChannelCountOf(FrameHeader w) { return ChannelModeOf(w) == 3 ? 1 : 2; }

const char* ChannelModeNameOf(FrameHeader w) {
    static constexpr const char* kNames[] = {"stereo", "joint_stereo", "dual_channel", "mono"};
    return kNames[ChannelModeOf(w)];
}

const char* MpegVersionNameOf(FrameHeader w) {
    switch (VersionOf(w)) {
    case MpegVersion::Mpeg1:
        return "1";
    case MpegVersion::Mpeg2:
        return "2";
    case MpegVersion::Mpeg25:
        return "2.5";
    case MpegVersion::Reserved:
        break;
    }
    return "";
}

int SamplesPerFrameOf(FrameHeader w) { return VersionOf(w) == MpegVersion::Mpeg1 ? 1152 : 576; }

std::int64_t DurationHundredths(const StreamReport& report) {
    if (report.status != StreamReportStatus::Described) {
        return 0;
    }
    const FrameHeader w = report.audioHeader;
    const bool variable = report.headerFrame && report.headerFrame->kind != "Info";
    const std::int64_t kbps = BitRateKbpsOf(w);
    if (!variable && kbps > 0) {
        // As a split measures it: the audio up to the tags after it.
        AudioExtent audio;
        audio.firstFrameBytes = report.firstFrameOffset;
        audio.startBytes = report.audioStartOffset;
        audio.searchEndBytes = report.audioEndOffset;
        audio.endBytes = report.audioEndOffset;
        audio.audioHeader = w;
        return CbrTimeMap(audio, FactsOfHeader(w, report.firstFrameOffset)).Duration();
    }
    const std::int64_t rate = SamplingRateHzOf(w);
    if (rate == 0) {
        return 0;
    }
    std::int64_t frames = static_cast<std::int64_t>(report.frames);
    if (report.headerFrame && report.headerFrame->frames.value_or(0) > 0) {
        frames = *report.headerFrame->frames;
    }
    const std::int64_t samples = frames * SamplesPerFrameOf(w);
    return (samples * 100 + rate / 2) / rate;
}

}  // namespace coupilo::mp3
