#include "cuts/level_envelope.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace coupilo::cuts {

namespace {

// How often, in input bytes, the progress callback is asked: about a thousand
// of times for a one-hour file; each answer costs a page round trip.
constexpr std::uint64_t kProgressStepBytes = std::uint64_t{64} << 10;

// The range [begin, end) of the source as a file of its own, read through the
// engine's File in large pieces: the decoder asks for each header and frame
// apart, and never opens the path itself.
constexpr std::size_t kReadPieceBytes = 64 << 10;

struct RangeReader {
    app::File* file = nullptr;
    std::uint64_t beginBytes = 0;
    std::uint64_t endBytes = 0;
    std::uint64_t positionBytes = 0;  // within the range, of the decoder's next byte
    bool readFailed = false;           // a read or a seek of the file failed
    std::vector<unsigned char> piece;  // the range's bytes from pieceStart on
    std::size_t pieceUsed = 0;         // of them, given to the decoder
    // Asked as each new piece is read, when set: false stops the reading (the
    // decoder steps over junk inside one call, a byte at a time, and would
    // not come back to be stopped before the junk ends).
    std::function<bool()> keepGoing;
    bool stopped = false;
};

mpg123_ssize_t ReadRange(void* handle, void* buffer, size_t bytes) {
    auto& reader = *static_cast<RangeReader*>(handle);
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t given = 0;
    while (given < bytes) {
        if (reader.pieceUsed == reader.piece.size()) {
            if (reader.keepGoing && !reader.keepGoing()) {
                reader.stopped = true;
                return -1;
            }
            const std::uint64_t left = reader.endBytes - reader.beginBytes - reader.positionBytes;
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kReadPieceBytes, left));
            reader.piece.resize(wanted);
            reader.pieceUsed = 0;
            const std::optional<std::size_t> got =
                wanted == 0 ? std::optional<std::size_t>(0) : reader.file->Read(reader.piece.data(), wanted);
            if (!got) {
                reader.piece.clear();
                reader.readFailed = true;
                return -1;
            }
            reader.piece.resize(*got);
            if (*got == 0) {
                break;  // the end of the range, or of the file
            }
        }
        const std::size_t take = std::min(bytes - given, reader.piece.size() - reader.pieceUsed);
        std::copy_n(reader.piece.data() + reader.pieceUsed, take, out + given);
        reader.pieceUsed += take;
        reader.positionBytes += take;
        given += take;
    }
    return static_cast<mpg123_ssize_t>(given);
}

off_t SeekRange(void* handle, off_t offset, int whence) {
    auto& reader = *static_cast<RangeReader*>(handle);
    const auto length = static_cast<off_t>(reader.endBytes - reader.beginBytes);
    off_t target = offset;
    if (whence == SEEK_CUR) {
        target += static_cast<off_t>(reader.positionBytes);
    } else if (whence == SEEK_END) {
        target += length;
    }
    if (target < 0 || target > length) {
        return -1;
    }
    // A regular file that cannot seek is failing: whatever the decoder makes of
    // it, the run reports the fault rather than what it found.
    if (!reader.file->Seek(reader.beginBytes + static_cast<std::uint64_t>(target))) {
        reader.readFailed = true;
        return -1;
    }
    reader.positionBytes = static_cast<std::uint64_t>(target);
    reader.piece.clear();
    reader.pieceUsed = 0;
    return target;
}

// The level of a block from the sum of the squares of its samples.
double LevelOf(double sumSquares, std::uint64_t frames, int channels) {
    const double meanSquare = sumSquares / static_cast<double>(frames * static_cast<std::uint64_t>(channels));
    const double levelDb = meanSquare > 0.0 ? 10.0 * std::log10(meanSquare) : kLevelFloorDb;
    return std::max(levelDb, kLevelFloorDb);
}

// The squares of `count` samples summed, in the one order every meter uses.
double SumOfSquares(const float* samples, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return sum;
}

// Sums the squares of the samples of each 10 ms block and hands the block's
// level to the sink. Block k ends at sample frame floor((k + 1) x rate / 100),
// so rates that are no multiple of 100 (22050, 11025) keep exact time.
class BlockMeter {
public:
    explicit BlockMeter(const LevelSink& sink) : m_sink(sink) {}

    // A new output format: the partial block of the old one is ended first.
    void SetFormat(int rateHz, int channels) {
        Flush();
        m_rateHz = rateHz;
        m_channels = channels;
        m_formatFrames = 0;
        m_formatBlocks = 0;
    }

    void Add(const float* samples, std::size_t frames) {
        while (frames > 0) {
            const std::uint64_t boundary =
                (m_formatBlocks + 1) * static_cast<std::uint64_t>(m_rateHz) / kLevelBlocksPerSecond;
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(frames, boundary - m_formatFrames));
            const std::size_t count = take * static_cast<std::size_t>(m_channels);
            m_sumSquares += SumOfSquares(samples, count);
            m_blockFrames += take;
            m_formatFrames += take;
            samples += count;
            frames -= take;
            if (m_formatFrames == boundary) {
                Emit();
                ++m_formatBlocks;
            }
        }
    }

    // Ends the last, shorter block, if any samples are in it.
    void Flush() {
        if (m_blockFrames > 0) {
            Emit();
        }
    }

    std::uint64_t Blocks() const { return m_blocks; }

private:
    void Emit() {
        m_sink(LevelOf(m_sumSquares, m_blockFrames, m_channels));
        ++m_blocks;
        m_sumSquares = 0.0;
        m_blockFrames = 0;
    }

    const LevelSink& m_sink;
    int m_rateHz = 0;
    int m_channels = 1;
    std::uint64_t m_formatFrames = 0;  // sample frames since the format began
    std::uint64_t m_formatBlocks = 0;  // whole blocks since the format began
    std::uint64_t m_blockFrames = 0;   // sample frames in the current block
    double m_sumSquares = 0.0;
    std::uint64_t m_blocks = 0;
};

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using Decoder = std::unique_ptr<mpg123_handle, HandleDeleter>;

// Float output at every rate the decoder offers, mono or stereo as the stream
// is: the levels are measured on what a player would play.
bool SetUpDecoder(mpg123_handle* handle) {
    // Gapless decoding would drop the encoder's delay and padding, and an Info
    // frame parsed as such would give no audio: either would move the levels
    // away from the split's byte arithmetic. The resync search never gives up,
    // so a damaged stretch is stepped over as the split steps over it.
    const long flags = MPG123_QUIET | MPG123_IGNORE_INFOFRAME | MPG123_FORCE_FLOAT;
    if (mpg123_param(handle, MPG123_FLAGS, flags, 0.0) != MPG123_OK ||
        mpg123_param(handle, MPG123_RESYNC_LIMIT, -1, 0.0) != MPG123_OK ||
        mpg123_format_none(handle) != MPG123_OK) {
        return false;
    }
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) {
        if (mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) !=
            MPG123_OK) {
            return false;
        }
    }
    return true;
}

// A decoder reading `reader`'s range from its start; empty, with the decoder's
// words in `reason`, when it cannot start.
Decoder OpenOnRange(RangeReader& reader, std::string& reason) {
    // Without effect since libmpg123 1.27, needed before it; once per process.
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });

    int error = MPG123_OK;
    Decoder decoder(mpg123_new(nullptr, &error));
    if (!decoder || !SetUpDecoder(decoder.get())) {
        reason = mpg123_plain_strerror(decoder ? mpg123_errcode(decoder.get()) : error);
        return nullptr;
    }
    if (!reader.file->Seek(reader.beginBytes) ||
        mpg123_replace_reader_handle(decoder.get(), ReadRange, SeekRange, nullptr) != MPG123_OK ||
        mpg123_open_handle(decoder.get(), &reader) != MPG123_OK) {
        reason = mpg123_strerror(decoder.get());
        return nullptr;
    }
    return decoder;
}

}  // namespace

EnvelopeReport DecodeLevelEnvelope(app::File& source, std::uint64_t beginBytes,
                                   std::uint64_t endBytes, const LevelSink& sink,
                                   const DecodeProgress& progress) {
    EnvelopeReport report;
    RangeReader reader{&source, beginBytes, std::max(beginBytes, endBytes), 0, false, {}, 0, {}, false};
    Decoder decoder = OpenOnRange(reader, report.reason);
    if (!decoder) {
        return report;
    }

    const std::uint64_t totalBytes = reader.endBytes - reader.beginBytes;
    std::uint64_t nextReportBytes = 0;
    BlockMeter meter(sink);
    for (;;) {
        if (reader.positionBytes >= nextReportBytes) {
            if (progress && !progress(reader.positionBytes, totalBytes)) {
                meter.Flush();
                report.outcome = DecodeOutcome::Stopped;
                break;
            }
            nextReportBytes = reader.positionBytes + kProgressStepBytes;
        }
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        size_t audioBytes = 0;
        const int result = mpg123_decode_frame(decoder.get(), &frameNumber, &audio, &audioBytes);
        if (result == MPG123_NEW_FORMAT) {
            long rateHz = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(decoder.get(), &rateHz, &channels, &encoding);
            meter.SetFormat(static_cast<int>(rateHz), channels);
            report.sampleRateHz = static_cast<int>(rateHz);
            report.channels = channels;
            continue;
        }
        if (result == MPG123_OK) {
            if (report.channels > 0 && audioBytes > 0) {
                const std::size_t frames =
                    audioBytes / (sizeof(float) * static_cast<std::size_t>(report.channels));
                meter.Add(reinterpret_cast<const float*>(audio), frames);
            }
            continue;
        }
        meter.Flush();
        if (result == MPG123_DONE) {
            report.outcome = report.sampleRateHz > 0 ? DecodeOutcome::Completed : DecodeOutcome::Refused;
            if (reader.readFailed) {
                report.outcome = DecodeOutcome::Failed;
            }
        } else {
            report.outcome = reader.readFailed || report.sampleRateHz > 0 ? DecodeOutcome::Failed
                                                                          : DecodeOutcome::Refused;
            report.reason = mpg123_strerror(decoder.get());
        }
        break;
    }
    if (report.outcome == DecodeOutcome::Completed && progress) {
        progress(totalBytes, totalBytes);
    }
    report.blocks = meter.Blocks();
    return report;
}

namespace {

// How far before its own first frame a stretch's decoder starts: enough frames
// for the bit reservoir (main_data_begin reaches 511 bytes back, a few frames at
// the lowest rates), the overlap of the hybrid filter bank (one granule) and the
// synthesis window (16 slots). The decoder's synthesis buffer turns by a phase
// that repeats every 16 frames; starting on a frame number that is a multiple
// of 16, as the run from the range's start does, gives the very same sums.
constexpr std::uint64_t kWarmUpFrames = 32;
constexpr std::uint64_t kWarmUpPhase = 16;
constexpr std::uint64_t kRecentFrames = kWarmUpFrames + kWarmUpPhase;
// A decoder started a few dozen frames early gives the very same samples as the
// end-to-end run on most streams, not on all: a frame at the start whose
// reservoir lies out of its reach can leave a trace that lasts. A stretch's
// first frames are checked against its neighbour's decoder running on past
// its end; a stretch that differs is decoded again from where the neighbour's
// decoder started, which then gives the neighbour's samples by construction.
constexpr std::uint64_t kCheckFrames = 4;
// Stretches decoded ahead of the one the blocks are handed from, per thread:
// bounds what waits in memory when one stretch is slow.
constexpr std::size_t kStretchesAheadPerThread = 2;
// How often the caller's thread hands on finished stretches and asks the
// progress callback: a stop is seen well within a tenth of a second.
constexpr auto kMergeWait = std::chrono::milliseconds(20);

// One stretch: its own frames [beginBytes, endBytes) and where its decoder starts.
struct StretchPlan {
    std::uint64_t warmUpBytes = 0;   // the first frame its decoder reads
    std::uint64_t warmUpFrames = 0;  // frames decoded before its own and thrown away
    std::uint64_t beginBytes = 0;    // its first own frame
    std::uint64_t endBytes = 0;      // the next stretch's first frame, or the range's end
    std::uint64_t frames = 0;        // its own frames
    std::uint64_t firstSample = 0;   // sample frames of the range before its first own frame
    bool last = false;
};

struct FrameWalk {
    bool stopped = false;
    bool usable = false;  // one format, one frame size in samples, no decoder error
    int rateHz = 0;
    int channels = 0;
    std::vector<StretchPlan> stretches;
};

// The frames of the range as the decoder finds them, read without decoding,
// cut into stretches. Not usable when the stream is anything a plain run from
// end to end would not take in its stride.
FrameWalk WalkFrames(app::File& file, std::uint64_t beginBytes, std::uint64_t endBytes,
                     std::uint64_t stretchBytes, const DecodeProgress& progress) {
    FrameWalk walk;
    RangeReader reader{&file, beginBytes, std::max(beginBytes, endBytes), 0, false, {}, 0, {}, false};
    const std::uint64_t totalBytes = reader.endBytes - reader.beginBytes;
    if (progress) {
        reader.keepGoing = [&progress, totalBytes] { return progress(0, totalBytes); };
    }
    std::string reason;
    Decoder decoder = OpenOnRange(reader, reason);
    if (!decoder) {
        walk.stopped = reader.stopped;
        return walk;
    }
    std::uint64_t nextReportBytes = 0;
    std::uint64_t recent[kRecentFrames] = {};
    std::uint64_t index = 0;
    int samplesPerFrame = 0;
    bool formatSeen = false;
    for (;;) {
        if (reader.positionBytes >= nextReportBytes) {
            if (progress && !progress(0, totalBytes)) {
                walk.stopped = true;
                return walk;
            }
            nextReportBytes = reader.positionBytes + kProgressStepBytes;
        }
        const int result = mpg123_framebyframe_next(decoder.get());
        if (reader.stopped) {
            walk.stopped = true;
            return walk;
        }
        if (result == MPG123_DONE) {
            break;
        }
        if (result == MPG123_NEW_FORMAT) {
            long rateHz = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(decoder.get(), &rateHz, &channels, &encoding);
            if (formatSeen && (rateHz != walk.rateHz || channels != walk.channels)) {
                return walk;
            }
            formatSeen = true;
            walk.rateHz = static_cast<int>(rateHz);
            walk.channels = channels;
        } else if (result != MPG123_OK) {
            return walk;
        }
        const int spf = mpg123_spf(decoder.get());
        if (!formatSeen || spf <= 0 || (samplesPerFrame != 0 && spf != samplesPerFrame)) {
            return walk;
        }
        samplesPerFrame = spf;
        const std::uint64_t position = beginBytes + static_cast<std::uint64_t>(mpg123_framepos(decoder.get()));
        recent[index % kRecentFrames] = position;
        if (walk.stretches.empty() || position - walk.stretches.back().beginBytes >= stretchBytes) {
            StretchPlan plan;
            plan.beginBytes = position;
            plan.firstSample = index * static_cast<std::uint64_t>(samplesPerFrame);
            if (walk.stretches.empty()) {
                plan.warmUpBytes = beginBytes;  // as the run from the start reads it
                plan.firstSample = 0;
            } else {
                StretchPlan& previous = walk.stretches.back();
                previous.endBytes = position;
                previous.frames = index - (previous.firstSample / static_cast<std::uint64_t>(samplesPerFrame));
                plan.warmUpFrames = index < kRecentFrames ? index : kWarmUpFrames + index % kWarmUpPhase;
                plan.warmUpBytes = plan.warmUpFrames == index ? beginBytes
                                                              : recent[(index - plan.warmUpFrames) % kRecentFrames];
            }
            walk.stretches.push_back(plan);
        }
        ++index;
    }
    if (reader.readFailed || walk.stretches.empty()) {
        return walk;
    }
    StretchPlan& last = walk.stretches.back();
    last.endBytes = reader.endBytes;
    last.frames = index - last.firstSample / static_cast<std::uint64_t>(samplesPerFrame);
    last.last = true;
    walk.usable = true;
    return walk;
}

// The blocks of one stretch, ready to be put after those of the one before.
struct StretchLevels {
    // The block begun before the stretch: the sums of the pieces the stretch
    // adds to it, in order, their sample frames, and whether it ends here.
    std::vector<double> leadSums;
    std::uint64_t leadFrames = 0;
    bool leadEnded = false;
    std::vector<double> levels;  // blocks begun and ended in the stretch
    // The block begun in the stretch and still open at its end.
    double trailSum = 0.0;
    std::uint64_t trailFrames = 0;
    // The samples of its first kCheckFrames own frames, and of the first
    // kCheckFrames frames after its end: where two neighbours meet, the one's
    // tail is the other's head when the later one's decoder has caught up.
    std::vector<float> head;
    std::vector<float> tail;
};

// BlockMeter's arithmetic from a sample frame of the range on: the pieces are
// the ones an end-to-end run sums, so the sums put together are its sums.
class StretchMeter {
public:
    StretchMeter(int rateHz, int channels, std::uint64_t firstSample, StretchLevels& out)
        : m_rateHz(rateHz), m_channels(channels), m_frames(firstSample), m_out(out) {
        const auto rate = static_cast<std::uint64_t>(rateHz);
        m_blocks = firstSample * kLevelBlocksPerSecond / rate;
        while ((m_blocks + 1) * rate / kLevelBlocksPerSecond <= firstSample) {
            ++m_blocks;
        }
        while (m_blocks > 0 && m_blocks * rate / kLevelBlocksPerSecond > firstSample) {
            --m_blocks;
        }
        m_out.leadEnded = m_blocks * rate / kLevelBlocksPerSecond == firstSample;
    }

    void Add(const float* samples, std::size_t frames) {
        while (frames > 0) {
            const std::uint64_t boundary =
                (m_blocks + 1) * static_cast<std::uint64_t>(m_rateHz) / kLevelBlocksPerSecond;
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(frames, boundary - m_frames));
            const std::size_t count = take * static_cast<std::size_t>(m_channels);
            const double sum = SumOfSquares(samples, count);
            if (m_out.leadEnded) {
                m_sumSquares += sum;
                m_blockFrames += take;
            } else {
                m_out.leadSums.push_back(sum);
                m_out.leadFrames += take;
            }
            m_frames += take;
            samples += count;
            frames -= take;
            if (m_frames == boundary) {
                if (m_out.leadEnded) {
                    m_out.levels.push_back(LevelOf(m_sumSquares, m_blockFrames, m_channels));
                    m_sumSquares = 0.0;
                    m_blockFrames = 0;
                }
                m_out.leadEnded = true;
                ++m_blocks;
            }
        }
    }

    void Finish() {
        m_out.trailSum = m_sumSquares;
        m_out.trailFrames = m_blockFrames;
    }

private:
    int m_rateHz;
    int m_channels;
    std::uint64_t m_frames;      // sample frames of the range so far
    std::uint64_t m_blocks = 0;  // whole blocks of the range so far
    std::uint64_t m_blockFrames = 0;
    double m_sumSquares = 0.0;
    StretchLevels& m_out;
};

enum class StretchState { Waiting, Decoded, Abandoned };

struct StretchResult {
    StretchState state = StretchState::Waiting;
    StretchLevels levels;
};

// Decodes one stretch with a decoder of its own, and a few frames past its end
// for the check. Abandoned when the decoder does not find the frames the walk
// found where it found them, when it fails, or when `keepGoing` answers false.
StretchState DecodeStretch(const std::filesystem::path& path, const StretchPlan& plan,
                           std::uint64_t rangeEndBytes, const FrameWalk& walk,
                           const std::function<bool()>& keepGoing, std::atomic<std::uint64_t>& doneBytes,
                           StretchLevels& out) {
    std::optional<app::File> file = app::File::OpenForReading(path);
    if (!file) {
        return StretchState::Abandoned;
    }
    RangeReader reader{&*file, plan.warmUpBytes, rangeEndBytes, 0, false, {}, 0, {}, false};
    std::string reason;
    Decoder decoder = OpenOnRange(reader, reason);
    if (!decoder) {
        return StretchState::Abandoned;
    }
    StretchMeter meter(walk.rateHz, walk.channels, plan.firstSample, out);
    const std::uint64_t ownEnd = plan.warmUpFrames + plan.frames;
    auto ended = [&] {
        meter.Finish();
        doneBytes.store(plan.endBytes - plan.beginBytes, std::memory_order_relaxed);
        return StretchState::Decoded;
    };
    for (std::uint64_t index = 0;; ++index) {
        if (!keepGoing()) {
            return StretchState::Abandoned;
        }
        int result = mpg123_framebyframe_next(decoder.get());
        if (result == MPG123_DONE) {
            // Its neighbour may have fewer frames than the check takes.
            const bool whole = (plan.last ? index == ownEnd : index > ownEnd) && !reader.readFailed;
            return whole ? ended() : StretchState::Abandoned;
        }
        if (result == MPG123_NEW_FORMAT) {
            long rateHz = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(decoder.get(), &rateHz, &channels, &encoding);
            if (rateHz != walk.rateHz || channels != walk.channels) {
                return StretchState::Abandoned;
            }
            result = MPG123_OK;
        }
        if (result != MPG123_OK || reader.readFailed) {
            return StretchState::Abandoned;
        }
        const std::uint64_t position =
            plan.warmUpBytes + static_cast<std::uint64_t>(mpg123_framepos(decoder.get()));
        if ((index == plan.warmUpFrames && position != plan.beginBytes) ||
            (index >= plan.warmUpFrames && index < ownEnd && position >= plan.endBytes) ||
            (index == ownEnd && (plan.last || position != plan.endBytes))) {
            return StretchState::Abandoned;
        }
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        size_t audioBytes = 0;
        if (mpg123_framebyframe_decode(decoder.get(), &frameNumber, &audio, &audioBytes) != MPG123_OK) {
            return StretchState::Abandoned;
        }
        const auto* samples = reinterpret_cast<const float*>(audio);
        const std::size_t count = audioBytes / sizeof(float);
        if (index >= plan.warmUpFrames && index < ownEnd) {
            meter.Add(samples, count / static_cast<std::size_t>(walk.channels));
            doneBytes.store(position - plan.beginBytes, std::memory_order_relaxed);
            if (index < plan.warmUpFrames + kCheckFrames) {
                out.head.insert(out.head.end(), samples, samples + count);
            }
        } else if (index >= ownEnd) {
            out.tail.insert(out.tail.end(), samples, samples + count);
            if (index + 1 == ownEnd + kCheckFrames) {
                return ended();
            }
        }
    }
}

// True when the head of a stretch is its neighbour's tail, bit for bit, as far
// as both go.
bool CaughtUp(const std::vector<float>& tail, const std::vector<float>& head) {
    const std::size_t count = std::min(tail.size(), head.size());
    return std::memcmp(tail.data(), head.data(), count * sizeof(float)) == 0;
}

// A stretch decoded again on the caller's thread asks the progress callback
// between frames as often as a run from end to end does.
constexpr std::uint64_t kFramesBetweenQuestions = 64;

// Hands the blocks of the stretches on in order, a block across a border
// summed as the end-to-end run sums it.
class StretchMerger {
public:
    StretchMerger(const LevelSink& sink, int channels) : m_sink(sink), m_channels(channels) {}

    void Add(const StretchLevels& levels) {
        for (const double sum : levels.leadSums) {
            m_sumSquares += sum;
        }
        m_blockFrames += levels.leadFrames;
        if (!levels.leadEnded) {
            return;
        }
        if (m_blockFrames > 0) {
            Emit(LevelOf(m_sumSquares, m_blockFrames, m_channels));
        }
        for (const double level : levels.levels) {
            Emit(level);
        }
        m_sumSquares = levels.trailSum;
        m_blockFrames = levels.trailFrames;
    }

    void Flush() {
        if (m_blockFrames > 0) {
            Emit(LevelOf(m_sumSquares, m_blockFrames, m_channels));
            m_blockFrames = 0;
        }
    }

    std::uint64_t Blocks() const { return m_blocks; }

private:
    void Emit(double level) {
        m_sink(level);
        ++m_blocks;
    }

    const LevelSink& m_sink;
    int m_channels;
    double m_sumSquares = 0.0;
    std::uint64_t m_blockFrames = 0;
    std::uint64_t m_blocks = 0;
};

}  // namespace

EnvelopeReport DecodeLevelEnvelopeInStretches(const std::filesystem::path& path,
                                              std::uint64_t beginBytes, std::uint64_t endBytes,
                                              const LevelSink& sink, const DecodeProgress& progress,
                                              const StretchOptions& options) {
    EnvelopeReport report;
    std::optional<app::File> file = app::File::OpenForReading(path);
    if (!file) {
        report.reason = "cannot open the source";
        return report;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads = options.threads != 0 ? options.threads : std::min(cores, kMaxDecodeThreads);
    // Eight stretches a thread, so that the last ones to end end close together,
    // each long against its warm-up.
    const std::uint64_t rangeBytes = endBytes > beginBytes ? endBytes - beginBytes : 0;
    const std::uint64_t stretchBytes =
        options.stretchBytes != 0
            ? options.stretchBytes
            : std::clamp<std::uint64_t>(rangeBytes / (std::uint64_t{8} * threads), kMinStretchBytes, kMaxStretchBytes);
    // A range of one stretch or less is decoded from end to end at once, not
    // walked first only to find that it holds no second stretch.
    const FrameWalk walk = threads < 2 || rangeBytes <= stretchBytes
                               ? FrameWalk{}
                               : WalkFrames(*file, beginBytes, endBytes, stretchBytes, progress);
    if (walk.stopped) {
        report.outcome = DecodeOutcome::Stopped;
        return report;
    }
    if (!walk.usable || walk.stretches.size() < 2) {
        return DecodeLevelEnvelope(*file, beginBytes, endBytes, sink, progress);
    }

    const std::size_t count = walk.stretches.size();
    const std::uint64_t rangeEnd = std::max(beginBytes, endBytes);
    const std::uint64_t totalBytes = rangeEnd - beginBytes;
    const std::size_t ahead = kStretchesAheadPerThread * threads;
    std::vector<StretchResult> results(count);
    std::vector<std::atomic<std::uint64_t>> doneBytes(count);
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;    // the next stretch a thread takes
    std::size_t merged = 0;  // stretches handed on to the sink

    const std::function<bool()> notStopped = [&stop] { return !stop.load(std::memory_order_relaxed); };
    auto work = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= count || next < merged + ahead; });
                if (stop || next >= count) {
                    return;
                }
                index = next++;
            }
            StretchLevels levels;
            const StretchState state = DecodeStretch(path, walk.stretches[index], rangeEnd, walk, notStopped,
                                                     doneBytes[index], levels);
            {
                std::lock_guard lock(mutex);
                results[index].state = state;
                results[index].levels = std::move(levels);
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    const std::size_t poolSize = std::min<std::size_t>(threads, count);
    for (std::size_t i = 0; i < poolSize; ++i) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the system gives no more threads: the ones started do the work
        }
    }
    auto finishPool = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& thread : pool) {
            thread.join();
        }
    };

    if (pool.empty()) {
        return DecodeLevelEnvelope(*file, beginBytes, endBytes, sink, progress);
    }
    StretchMerger merger(sink, walk.channels);
    std::vector<float> previousTail;  // of the stretch handed on last
    StretchPlan previousPlan;         // and where its decoder started
    std::uint64_t reportedBytes = 0;
    bool abandoned = false;
    bool stopped = false;
    while (merged < count && !abandoned) {
        std::vector<StretchResult> ready;
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, kMergeWait, [&] { return results[merged].state != StretchState::Waiting; });
            for (std::size_t i = merged; i < count && results[i].state != StretchState::Waiting; ++i) {
                ready.push_back(std::move(results[i]));
                results[i] = {};
            }
        }
        for (StretchResult& result : ready) {
            if (result.state == StretchState::Abandoned) {
                abandoned = true;
                break;
            }
            StretchPlan plan = walk.stretches[merged];
            if (merged > 0 && !CaughtUp(previousTail, result.levels.head)) {
                plan.warmUpBytes = previousPlan.warmUpBytes;
                plan.warmUpFrames = previousPlan.warmUpFrames + previousPlan.frames;
                result.levels = {};
                std::uint64_t frames = 0;
                const std::function<bool()> askProgress = [&] {
                    return ++frames % kFramesBetweenQuestions != 0 || !progress ||
                           progress(reportedBytes, totalBytes) || (stopped = true, false);
                };
                if (DecodeStretch(path, plan, rangeEnd, walk, askProgress, doneBytes[merged], result.levels) !=
                    StretchState::Decoded) {
                    abandoned = !stopped;
                    break;
                }
                ++report.stretches;  // one more decoder run
            }
            merger.Add(result.levels);
            previousTail = std::move(result.levels.tail);
            previousPlan = plan;
            std::lock_guard lock(mutex);
            ++merged;
        }
        if (stopped) {
            break;
        }
        changed.notify_all();
        if (abandoned) {
            break;
        }
        std::uint64_t done = 0;
        for (const auto& bytes : doneBytes) {
            done += bytes.load(std::memory_order_relaxed);
        }
        reportedBytes = std::max(reportedBytes, std::min(done, totalBytes));
        if (merged < count && progress && !progress(reportedBytes, totalBytes)) {
            stopped = true;
            break;
        }
    }
    finishPool();
    if (stopped) {
        merger.Flush();
        report.outcome = DecodeOutcome::Stopped;
        report.blocks = merger.Blocks();
        return report;
    }
    if (abandoned) {
        // The run from end to end decides; the blocks already handed on are its
        // own first blocks, so they are not handed on twice.
        const std::uint64_t handed = merger.Blocks();
        std::uint64_t seen = 0;
        const LevelSink rest = [&](double levelDb) {
            if (seen++ >= handed) {
                sink(levelDb);
            }
        };
        const DecodeProgress onward = [&](std::uint64_t doneBytesNow, std::uint64_t total) {
            reportedBytes = std::max(reportedBytes, doneBytesNow);
            return !progress || progress(reportedBytes, total);
        };
        EnvelopeReport serial = DecodeLevelEnvelope(*file, beginBytes, endBytes, rest, onward);
        return serial;
    }
    merger.Flush();
    report.outcome = DecodeOutcome::Completed;
    report.sampleRateHz = walk.rateHz;
    report.channels = walk.channels;
    report.blocks = merger.Blocks();
    report.stretches += static_cast<int>(count) - 1;
    if (progress) {
        progress(totalBytes, totalBytes);
    }
    return report;
}

}  // namespace coupilo::cuts
