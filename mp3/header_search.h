#pragma once
// Header searches over an open file, bounded by where its audio ends (the start
// of its ID3v1 trailer, or its size). Both runs cut and join on them.
#include <cstdint>
#include <optional>

#include "app/file.h"
#include "mp3/frame_header.h"
#include "mp3/stream_facts.h"

namespace coupilo::mp3 {

enum class SearchOutcome { Found, EndOfAudio, ReadError };

struct HeaderSearch {
    SearchOutcome outcome = SearchOutcome::EndOfAudio;
    std::uint64_t offsetBytes = 0;  // the header when Found, else the audio end
};

// True when `w` has the format of the stream's headers: the same MPEG version,
// layer and sampling-rate index (the bit rate aside).
bool HasStreamFormat(FrameHeader w, const StreamFacts& stream);
// True when `w` is a header of the stream: it passes IsFrameHeader, has the
// stream's format and its bit-rate index. A false sync inside a frame almost
// always differs in one of these.
bool IsStreamHeader(FrameHeader w, const StreamFacts& stream);

// The first position at or after `fromBytes` whose four bytes pass
// IsStreamHeader: where a split cuts. Scan windows of up to 1004 bytes start
// 1000 bytes apart; a window examines its positions i < 1000 with i + 4 within
// the bytes it read, so a header across two windows is found in the second.
// Reads only the windows it needs and nothing at or after `audioEndBytes`; a
// window cut short by the end of the file counts as a read error. Every search
// below scans the same way.
HeaderSearch FindNextHeader(app::File& file, std::uint64_t fromBytes, std::uint64_t audioEndBytes,
                            const StreamFacts& stream);

// The first position at or after `fromBytes` whose four bytes pass
// IsFrameHeader, of any layer and format, and start a chain of frames
// (CheckFrameChain, up to `endBytes`): where a join's input begins.
HeaderSearch FindStreamStart(app::File& file, std::uint64_t fromBytes, std::uint64_t endBytes);

// Where the audio begins when the first frame header stands at `firstFrameBytes`.
struct AudioStart {
    std::uint64_t offsetBytes = 0;  // the first audio frame, or the audio end
    FrameHeader header = 0;         // the header the stream's facts are read from
};

// For an Info frame (IsInfoFrame) there, the frame after it: at the length its
// header gives when a header of its format stands there (any bit rate: ffmpeg
// writes the Info frame at the smallest rate that holds it), else the next
// header of its format found from its offset + 4; an Info frame with nothing
// after it gives the audio end and its own header. Any other first frame, a
// free-format one, and an Info frame with no header of its format after it
// give the first frame itself. Empty on a read error.
std::optional<AudioStart> FindAudioStart(app::File& file, std::uint64_t firstFrameBytes,
                                         std::uint64_t audioEndBytes);

// How many headers the split walks before it trusts a stream to keep its rate.
inline constexpr int kIntakeWalkHeaders = 64;

enum class WalkOutcome { SameBitRate, BitRateChanges, ReadError };

// Walks up to `headerCount` frames from `fromBytes`, each by the length its
// header gives. BitRateChanges when a header of the stream's format has another
// bit-rate index (a variable-rate stream without a Xing header). The walk ends
// without a verdict (SameBitRate) at the audio end, at bytes that are no header
// of that format, or at a frame without a length.
WalkOutcome WalkFrameHeaders(app::File& file, std::uint64_t fromBytes, std::uint64_t audioEndBytes,
                             const StreamFacts& stream, int headerCount = kIntakeWalkHeaders);

}  // namespace coupilo::mp3
