// Times each way of moving a file's bytes into new files, with the page cache
// warm, on the file systems of the folders it is given:
//   split: 20 ranges of one large source (cut at frame-like, unaligned offsets)
//          into 20 new files, each created, filled and closed in turn;
//   join:  20 inputs of 50 MB, each without its last 128 bytes, appended to
//          one new file.
// Every way runs once in each round, in an order that turns round by one each
// round, so a slow moment of the machine falls on every way alike; the median
// of the rounds is printed, with the ratio to the fastest way.
//
// Usage: coupilo_copy_bench [--runs N] [--source-mib M] DIR...
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/file.h"

namespace coupilo::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kTracks = 20;
constexpr int kInputs = 20;
constexpr std::uint64_t kInputBytes = 50'000'000;
// Left off the end of each join input, so each one contributes 50,000,000 - 128 = 49,999,872
// bytes.
constexpr std::uint64_t kTagBytes = 128;
// A 320 kbps frame at 44.1 kHz: cuts fall on multiples of it, as a split's do.
constexpr std::uint64_t kFrameBytes = 1045;
// The most asked of the kernel in one call. Copy loops on whatever was actually moved, so a longer
// range simply takes more calls.
constexpr std::size_t kKernelChunkBytes = std::size_t{1} << 30;

// The first three work on raw descriptors through Copier; Engine goes through app::File and is
// branched off in TimeSplit and TimeJoin before any Copier exists.
enum class Kind { CopyFileRange, Sendfile, Buffer, Engine };

struct Strategy {
    const char* name;
    Kind kind;
    std::size_t bufferBytes;  // Buffer only
};

// A row's position here is also its index in the time vectors that Measure fills and Report
// prints, so rows can be added or reordered freely, but both must keep using the same index.
constexpr Strategy kStrategies[] = {
    {"copy_file_range", Kind::CopyFileRange, 0},
    {"sendfile", Kind::Sendfile, 0},
    {"pread/write 128 KiB", Kind::Buffer, std::size_t{128} << 10},
    {"pread/write 256 KiB", Kind::Buffer, std::size_t{256} << 10},
    {"pread/write 1 MiB", Kind::Buffer, std::size_t{1} << 20},
    {"pread/write 4 MiB", Kind::Buffer, std::size_t{4} << 20},
    {"the engine's choice", Kind::Engine, 0},
};
constexpr int kStrategyCount = static_cast<int>(std::size(kStrategies));

// Prints errno as it stands, so call it straight after the failing call, before anything else can
// change errno.
[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "coupilo_copy_bench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

struct Range {
    std::uint64_t offsetBytes;
    std::uint64_t lengthBytes;
};

// One strategy's copy of ranges of open descriptors, with a buffer allocated
// once for the whole case, as a run does.
class Copier {
public:
    // The array is left uninitialised, so no time goes into zeroing it. The strategy is held by
    // reference and must outlive the copier, as the static table rows do.
    explicit Copier(const Strategy& s) : m_strategy(s) {
        if (s.kind == Kind::Buffer) {
            m_buffer.reset(new std::uint8_t[s.bufferBytes]);
        }
    }

    // Reads from an explicit position, so the input descriptor's own offset never moves and one
    // descriptor serves all the tracks. Writes go to the output's current offset, which is what
    // makes successive calls on one output append.
    void Copy(int in, Range range, int out) {
        off_t at = static_cast<off_t>(range.offsetBytes);
        std::uint64_t left = range.lengthBytes;
        while (left > 0) {
            // The last piece is cut to what is left. With a 4 MiB buffer, a join range of
            // 49,999,872 bytes takes 11 full pieces and one of 3,862,528 when no read comes back
            // short.
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(
                left, m_strategy.kind == Kind::Buffer ? m_strategy.bufferBytes : kKernelChunkBytes));
            ssize_t moved = -1;
            switch (m_strategy.kind) {
            case Kind::CopyFileRange:
                // The kernel advances `at` itself; the null output offset makes it use and advance
                // the descriptor's own.
                moved = ::copy_file_range(in, &at, out, nullptr, want, 0);
                break;
            case Kind::Sendfile:
                moved = ::sendfile(out, in, &at, want);
                break;
            case Kind::Buffer:
                moved = ::pread(in, m_buffer.get(), want, at);
                // Only the bytes really read are written, and `at` is advanced by hand because
                // pread does not do it.
                if (moved > 0) {
                    WriteAll(out, static_cast<std::size_t>(moved));
                    at += moved;
                }
                break;
            case Kind::Engine:
                return;  // not a descriptor copy
            }
            // An interrupted call moved nothing, so `at` and `left` still hold and the same piece
            // is asked for again.
            if (moved < 0 && errno == EINTR) {
                continue;
            }
            // Zero means the source ended inside the range. It ends the program like an error,
            // since a short copy would give a time that cannot be compared.
            if (moved <= 0) {
                Die(std::string(m_strategy.name) + " stopped short");
            }
            left -= static_cast<std::uint64_t>(moved);
        }
    }

private:
    // Repeats after a partial write, from the first byte not yet taken, until the whole piece is
    // out.
    void WriteAll(int out, std::size_t bytes) {
        for (std::size_t done = 0; done < bytes;) {
            const ssize_t put = ::write(out, m_buffer.get() + done, bytes - done);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                Die("write");
            }
            done += static_cast<std::size_t>(put);
        }
    }

    const Strategy& m_strategy;
    std::unique_ptr<std::uint8_t[]> m_buffer;
};

// The mode 0644 matters only when the flags include O_CREAT.
int OpenOrDie(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        Die("open " + path.string());
    }
    return fd;
}

// Checked because some file systems report a failed write only at close.
void CloseOrDie(int fd) {
    if (::close(fd) != 0) {
        Die("close");
    }
}

// A file of `bytes` bytes that no file system can compress or share.
void MakeFile(const fs::path& path, std::uint64_t bytes, std::uint64_t seed) {
    constexpr std::size_t kBlock = std::size_t{4} << 20;
    std::vector<std::uint64_t> block(kBlock / 8);
    // The generator below would stay at zero forever from a zero state; the seeds used here, 1 to
    // 21, all give a nonzero one. The multiplier is odd, so different seeds start from different
    // states.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15u + 1;
    const int fd = OpenOrDie(path, O_WRONLY | O_CREAT | O_TRUNC);
    for (std::uint64_t done = 0; done < bytes;) {
        // The state carries on from block to block, so the blocks of one file differ as well as
        // the files.
        for (auto& word : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        // A 50,000,000-byte input is 11 full blocks and a last one of 3,862,656 bytes.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, bytes - done));
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) {
            Die("write " + path.string());
        }
        done += n;
    }
    CloseOrDie(fd);
}

// Brings the file into the page cache by reading it through; the bytes themselves are dropped.
void ReadAll(const fs::path& path) {
    std::vector<char> buffer(std::size_t{4} << 20);
    const int fd = OpenOrDie(path, O_RDONLY);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    CloseOrDie(fd);
}

// Flushes the whole file system that holds the folder, not just the folder, so pages left dirty by
// one case are not being written out during the next.
void SyncFolder(const fs::path& folder) {
    const int fd = OpenOrDie(folder, O_RDONLY | O_DIRECTORY);
    ::syncfs(fd);
    CloseOrDie(fd);
}

// The tracks are adjoining ranges that together cover the source; the inputs all have the same
// size.
struct Workload {
    fs::path folder;
    fs::path source;
    std::vector<Range> tracks;
    std::vector<fs::path> inputs;
};

fs::path TrackPath(const Workload& w, int n) { return w.folder / ("track" + std::to_string(n) + ".bin"); }
fs::path JoinedPath(const Workload& w) { return w.folder / "joined.bin"; }

// Must run between two timings, because the descriptor ways create their outputs with O_EXCL and
// would fail on a leftover. Removing a missing file is no error, so one function serves after a
// split and after a join.
void RemoveOutputs(const Workload& w) {
    for (int n = 0; n < kTracks; ++n) {
        fs::remove(TrackPath(w, n));
    }
    fs::remove(JoinedPath(w));
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a start and a length but hands the engine a start and an end. The source is opened anew
// for each range, so that cost is part of the engine's time.
void EngineCopy(const fs::path& from, Range range, app::File& to, app::CopyUse use) {
    std::optional<app::File> in = app::File::OpenForReading(from);
    if (!in || app::CopyRangeInPieces(*in, range.offsetBytes, range.offsetBytes + range.lengthBytes,
                                      to, use, [](std::uint64_t) { return true; }) !=
                   app::PieceCopy::Copied) {
        Die("engine copy of " + from.string());
    }
}

app::File EngineCreate(const fs::path& path) {
    std::optional<app::File> out = app::File::Create(path);
    if (!out) {
        Die("create " + path.string());
    }
    // The move is needed: `*out` is an object inside the optional, which a plain return would try
    // to copy.
    return std::move(*out);
}

void EngineClose(app::File& file) {
    if (!file.Close()) {
        Die("close");
    }
}

// The time covers opening, creating, copying and closing, and for the buffer ways the allocation
// too. Flushing to disk is left to the caller, outside the clock.
double TimeSplit(const Workload& w, const Strategy& s) {
    const auto start = std::chrono::steady_clock::now();
    if (s.kind == Kind::Engine) {
        for (int n = 0; n < kTracks; ++n) {
            app::File out = EngineCreate(TrackPath(w, n));
            EngineCopy(w.source, w.tracks[static_cast<std::size_t>(n)], out, app::CopyUse::TrackOfSplit);
            EngineClose(out);
        }
        return Seconds(start);
    }
    Copier copier(s);
    const int in = OpenOrDie(w.source, O_RDONLY);
    for (int n = 0; n < kTracks; ++n) {
        const int out = OpenOrDie(TrackPath(w, n), O_WRONLY | O_CREAT | O_EXCL);
        copier.Copy(in, w.tracks[static_cast<std::size_t>(n)], out);
        CloseOrDie(out);
    }
    CloseOrDie(in);
    return Seconds(start);
}

double TimeJoin(const Workload& w, const Strategy& s) {
    const auto start = std::chrono::steady_clock::now();
    // The same range fits every input, as Measure makes them all kInputBytes long.
    const Range range{0, kInputBytes - kTagBytes};
    if (s.kind == Kind::Engine) {
        app::File out = EngineCreate(JoinedPath(w));
        for (const fs::path& input : w.inputs) {
            EngineCopy(input, range, out, app::CopyUse::InputOfJoin);
        }
        EngineClose(out);
        return Seconds(start);
    }
    Copier copier(s);
    // Stays open across all the inputs, so its offset keeps moving forward and each input lands
    // after the one before.
    const int out = OpenOrDie(JoinedPath(w), O_WRONLY | O_CREAT | O_EXCL);
    for (const fs::path& input : w.inputs) {
        const int in = OpenOrDie(input, O_RDONLY);
        copier.Copy(in, range, out);
        CloseOrDie(in);
    }
    CloseOrDie(out);
    return Seconds(start);
}

std::string FileSystemName(const fs::path& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) {
        return "?";
    }
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: return "ext4";
    case 0x01021994: return "tmpfs";
    case 0x9123683E: return "btrfs";
    case 0x58465342: return "xfs";
    default: {
        // A type not listed above is shown as its number in hexadecimal.
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(info.f_type));
        return hex;
    }
    }
}

// Takes a copy because it sorts. The list must not be empty, which main ensures by allowing no
// fewer than one run. For an even count the two middle values are averaged: 1, 2, 3, 10 gives 2.5.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The fastest way is the one with the smallest median and shows x1.00; beside a best of 0.50 s, a
// median of 0.60 s shows x1.20. MB and GB are decimal here.
void Report(const char* what, std::uint64_t bytes, const std::vector<std::vector<double>>& times) {
    double best = 1e30;
    for (const auto& t : times) {
        best = std::min(best, Median(t));
    }
    std::printf("  %s (%.0f MB):\n", what, static_cast<double>(bytes) / 1e6);
    for (int s = 0; s < kStrategyCount; ++s) {
        const auto& t = times[static_cast<std::size_t>(s)];
        const double m = Median(t);
        std::printf("    %-26s median %.3f s  (min %.3f, max %.3f)  %5.2f GB/s  x%.2f\n",
                    kStrategies[s].name, m, *std::min_element(t.begin(), t.end()),
                    *std::max_element(t.begin(), t.end()), static_cast<double>(bytes) / m / 1e9, m / best);
    }
}

void Measure(const fs::path& parent, int runs, std::uint64_t sourceBytes) {
    Workload w;
    // The process number keeps two benches in one parent folder apart. The folder is made before
    // FileSystemName asks about the parent, so a parent that did not exist yet does by then.
    w.folder = parent / ("coupilo-copy-bench." + std::to_string(::getpid()));
    fs::create_directories(w.folder);
    w.source = w.folder / "source.bin";
    std::printf("== %s (%s): making a %.0f MiB source and %d inputs of %.0f MB\n", parent.c_str(),
                FileSystemName(parent).c_str(), static_cast<double>(sourceBytes) / 1048576.0, kInputs,
                static_cast<double>(kInputBytes) / 1e6);
    // Making the files takes a while, so the line is pushed out first even when stdout is a pipe.
    std::fflush(stdout);
    MakeFile(w.source, sourceBytes, 1);
    std::uint64_t at = 0;
    for (int n = 1; n <= kTracks; ++n) {
        // Evaluated left to right, the integer division by kFrameBytes rounds each cut down to a
        // multiple of it. For 1 GiB the first cut is 53,687,091 rounded down to 53,686,875. The
        // last track runs to the source's end and takes up all the remainders.
        const std::uint64_t end =
            n == kTracks ? sourceBytes : sourceBytes / kTracks * static_cast<std::uint64_t>(n) / kFrameBytes * kFrameBytes;
        w.tracks.push_back({at, end - at});
        at = end;
    }
    for (int n = 0; n < kInputs; ++n) {
        w.inputs.push_back(w.folder / ("input" + std::to_string(n) + ".bin"));
        // Seeds 2 to 21, as the source has 1, so no two files hold the same bytes.
        MakeFile(w.inputs.back(), kInputBytes, static_cast<std::uint64_t>(n) + 2);
    }
    SyncFolder(w.folder);
    ReadAll(w.source);
    for (const fs::path& input : w.inputs) {
        ReadAll(input);
    }
    // One untimed round warms the cache of the outputs' metadata too.
    for (const Strategy& s : kStrategies) {
        TimeSplit(w, s);
        RemoveOutputs(w);
        TimeJoin(w, s);
        RemoveOutputs(w);
    }
    SyncFolder(w.folder);

    std::vector<std::vector<double>> split(kStrategyCount), join(kStrategyCount);
    for (int r = 0; r < runs; ++r) {
        for (int k = 0; k < kStrategyCount; ++k) {
            // Round 0 runs rows 0 to 6, round 1 runs 1 to 6 and then 0. Results are filed under
            // the row `s`, not under the turn `k`.
            const int s = (k + r) % kStrategyCount;
            split[static_cast<std::size_t>(s)].push_back(TimeSplit(w, kStrategies[s]));
            RemoveOutputs(w);
            SyncFolder(w.folder);
            join[static_cast<std::size_t>(s)].push_back(TimeJoin(w, kStrategies[s]));
            RemoveOutputs(w);
            SyncFolder(w.folder);
        }
    }
    Report("split: 20 ranges into 20 new files", sourceBytes, split);
    Report("join: 20 inputs into one new file", kInputs * (kInputBytes - kTagBytes), join);
    std::fflush(stdout);
    fs::remove_all(w.folder);
}

}  // namespace
}  // namespace coupilo::bench

int main(int argc, char** argv) {
    int runs = 5;
    std::uint64_t sourceMib = 1024;
    std::vector<std::filesystem::path> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            // Text that is no number reads as 0 and is raised to 1. Without a value after it, the
            // option falls through to the usage message.
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--source-mib" && i + 1 < argc) {
            sourceMib = std::max(1, std::atoi(argv[++i]));
        } else if (!arg.empty() && arg[0] != '-') {
            folders.emplace_back(arg);
        } else {
            std::fprintf(stderr, "usage: coupilo_copy_bench [--runs N] [--source-mib M] DIR...\n");
            return 2;
        }
    }
    if (folders.empty()) {
        std::fprintf(stderr, "usage: coupilo_copy_bench [--runs N] [--source-mib M] DIR...\n");
        return 2;
    }
    // Reached only once the whole command line has been accepted, so a mistyped option costs no
    // measuring time.
    for (const auto& folder : folders) {
        // The shift turns MiB into bytes in 64 bits: 1024 becomes 1,073,741,824.
        coupilo::bench::Measure(folder, runs, sourceMib << 20);
    }
    return 0;
}
