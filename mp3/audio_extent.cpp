#include "mp3/audio_extent.h"

#include <algorithm>
#include <cstring>

#include "mp3/file_bytes.h"
#include "mp3/header_search.h"
#include "mp3/trailing_tags.h"

namespace coupilo::mp3 {
namespace {

// The "data" chunk of a RIFF WAVE file ("RIFF", size, "WAVE", then chunks of a
// 4-byte name, a little-endian 32-bit size and the size's bytes, padded to an
// even length), cut at the end of the file; the whole file when it is none.
// Empty on a read error.
std::optional<ByteRange> RiffDataChunk(app::File& file, std::uint64_t sizeBytes) {
    constexpr std::size_t kChunkHeadBytes = 8;
    std::uint8_t head[12];
    if (sizeBytes < sizeof head) {
        return ByteRange{0, sizeBytes};
    }
    if (!ReadAt(file, 0, head, sizeof head)) {
        return std::nullopt;
    }
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        return ByteRange{0, sizeBytes};
    }
    for (std::uint64_t at = sizeof head; sizeBytes - at >= kChunkHeadBytes;) {
        std::uint8_t chunk[kChunkHeadBytes];
        if (!ReadAt(file, at, chunk, sizeof chunk)) {
            return std::nullopt;
        }
        const std::uint64_t bodyBytes = LittleEndian32(chunk + 4);
        const std::uint64_t body = at + kChunkHeadBytes;
        if (std::memcmp(chunk, "data", 4) == 0) {
            return ByteRange{body, std::min(sizeBytes, body + bodyBytes)};
        }
        at = body + bodyBytes + (bodyBytes & 1);
        if (at > sizeBytes) {
            break;
        }
    }
    return ByteRange{0, sizeBytes};
}

}  // namespace

std::optional<AudioExtent> FindAudioExtent(app::File& file, std::uint64_t firstFrameBytes) {
    const std::optional<std::uint64_t> size = file.Size();
    if (!size) {
        return std::nullopt;
    }
    Id3v1Tag trailer;
    const std::optional<std::uint64_t> audioEnd = AudioEndOffset(file, *size, &trailer);
    if (!audioEnd) {
        return std::nullopt;
    }
    return FindAudioExtent(file, firstFrameBytes, *audioEnd, trailer);
}

std::optional<AudioExtent> FindAudioExtent(app::File& file, std::uint64_t firstFrameBytes,
                                           std::uint64_t audioEndBytes, const Id3v1Tag& trailer) {
    // An Info frame holds no audio and the whole file's frame count; the audio
    // starts after it, and its facts are those of the frame that follows.
    const std::optional<AudioStart> start = FindAudioStart(file, firstFrameBytes, audioEndBytes);
    if (!start) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> tagsStart =
        TrailingTagsStart(file, start->offsetBytes, audioEndBytes);
    if (!tagsStart) {
        return std::nullopt;
    }
    AudioExtent extent;
    extent.firstFrameBytes = firstFrameBytes;
    extent.startBytes = start->offsetBytes;
    extent.searchEndBytes = *tagsStart;
    extent.endBytes = audioEndBytes;
    extent.trailer = trailer;
    extent.audioHeader = start->header;
    if (IsFrameHeader(start->header)) {
        extent.facts = FactsOfHeader(start->header, firstFrameBytes);
    }
    return extent;
}

std::optional<ByteRange> JoinCopyRange(app::File& file, std::uint64_t* firstFrameBytes) {
    const std::optional<std::uint64_t> size = file.Size();
    if (!size) {
        return std::nullopt;
    }
    const std::optional<ByteRange> data = RiffDataChunk(file, *size);
    if (!data) {
        return std::nullopt;
    }
    bool readFailed = false;
    const std::uint64_t tagsEnd = data->startBytes == 0 ? SkipId3v2Tags(file, *size, &readFailed)
                                                         : data->startBytes;
    if (readFailed) {
        return std::nullopt;
    }
    // Every tag at the end is left out, the ID3v1 trailer with the others; a
    // file of 128 bytes or fewer has none: it is kept whole.
    std::uint64_t end = data->endBytes;
    if (*size > kId3v1TagBytes) {
        const std::optional<std::uint64_t> tail = TrailingTagsStart(file, tagsEnd, end);
        if (!tail) {
            return std::nullopt;
        }
        end = *tail;
    }
    const HeaderSearch first = FindStreamStart(file, tagsEnd, end);
    if (first.outcome == SearchOutcome::ReadError) {
        return std::nullopt;
    }
    if (first.outcome != SearchOutcome::Found) {
        if (firstFrameBytes != nullptr) {
            *firstFrameBytes = tagsEnd;
        }
        return ByteRange{tagsEnd, end};
    }
    const std::optional<AudioStart> audio = FindAudioStart(file, first.offsetBytes, end);
    if (!audio) {
        return std::nullopt;
    }
    if (firstFrameBytes != nullptr) {
        *firstFrameBytes = first.offsetBytes;
    }
    return ByteRange{audio->offsetBytes, end};
}

}  // namespace coupilo::mp3
