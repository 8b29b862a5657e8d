#include "cuts/level_envelope.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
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
};

mpg123_ssize_t ReadRange(void* handle, void* buffer, size_t bytes) {
    auto& reader = *static_cast<RangeReader*>(handle);
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t given = 0;
    while (given < bytes) {
        if (reader.pieceUsed == reader.piece.size()) {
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
            double sum = 0.0;
            for (std::size_t i = 0; i < count; ++i) {
                sum += static_cast<double>(samples[i]) * samples[i];
            }
            m_sumSquares += sum;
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
        const double meanSquare =
            m_sumSquares / static_cast<double>(m_blockFrames * static_cast<std::uint64_t>(m_channels));
        const double levelDb = meanSquare > 0.0 ? 10.0 * std::log10(meanSquare) : kLevelFloorDb;
        m_sink(std::max(levelDb, kLevelFloorDb));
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

}  // namespace

EnvelopeReport DecodeLevelEnvelope(app::File& source, std::uint64_t beginBytes,
                                   std::uint64_t endBytes, const LevelSink& sink,
                                   const DecodeProgress& progress) {
    EnvelopeReport report;
    // Without effect since libmpg123 1.27, needed before it; once per process.
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });

    int error = MPG123_OK;
    Decoder decoder(mpg123_new(nullptr, &error));
    if (!decoder || !SetUpDecoder(decoder.get())) {
        report.reason = mpg123_plain_strerror(decoder ? mpg123_errcode(decoder.get()) : error);
        return report;
    }
    RangeReader reader{&source, beginBytes, std::max(beginBytes, endBytes), 0, false, {}, 0};
    if (!source.Seek(beginBytes) ||
        mpg123_replace_reader_handle(decoder.get(), ReadRange, SeekRange, nullptr) != MPG123_OK ||
        mpg123_open_handle(decoder.get(), &reader) != MPG123_OK) {
        report.reason = mpg123_strerror(decoder.get());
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

}  // namespace coupilo::cuts
