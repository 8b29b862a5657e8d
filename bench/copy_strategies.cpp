// copy_strategies: how fast each way of copying file ranges is on one file
// system, for the two shapes of work the program does: a split (20 ranges of
// one big file into 20 new files) and a join (20 files into one new file).
//
//   copy_strategies FOLDER BIG_FILE PART_FILE... [--runs N]
//
// The outputs are made in FOLDER (the file system under test); the inputs are
// read from where they are, page cache warm. Each way is timed RUNS times
// (default 5) and the median printed, with its ratio to the fastest.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One range of one input, appended to the output.
struct Piece {
    int in = -1;
    off_t offset = 0;
    std::uint64_t length = 0;
};

using Strategy = std::function<bool(const Piece&, int out)>;

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "copy_strategies: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

bool KernelCopyFileRange(const Piece& p, int out) {
    off_t at = p.offset;
    for (std::uint64_t left = p.length; left > 0;) {
        const ssize_t moved = ::copy_file_range(p.in, &at, out, nullptr, left, 0);
        if (moved <= 0) {
            return false;
        }
        left -= static_cast<std::uint64_t>(moved);
    }
    return true;
}

bool KernelSendfile(const Piece& p, int out) {
    off_t at = p.offset;
    for (std::uint64_t left = p.length; left > 0;) {
        const ssize_t moved = ::sendfile(out, p.in, &at, left);
        if (moved <= 0) {
            return false;
        }
        left -= static_cast<std::uint64_t>(moved);
    }
    return true;
}

Strategy BufferLoop(std::size_t bufferBytes) {
    auto buffer = std::shared_ptr<char[]>(new char[bufferBytes]);
    return [buffer, bufferBytes](const Piece& p, int out) {
        off_t at = p.offset;
        for (std::uint64_t left = p.length; left > 0;) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, bufferBytes));
            const ssize_t got = ::pread(p.in, buffer.get(), want, at);
            if (got <= 0) {
                return false;
            }
            for (ssize_t put = 0; put < got;) {
                const ssize_t n = ::write(out, buffer.get() + put, static_cast<std::size_t>(got - put));
                if (n <= 0) {
                    return false;
                }
                put += n;
            }
            at += got;
            left -= static_cast<std::uint64_t>(got);
        }
        return true;
    };
}

int OpenInput(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Die(path);
    }
    return fd;
}

std::uint64_t SizeOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        Die("fstat");
    }
    return static_cast<std::uint64_t>(info.st_size);
}

// One job: each group of pieces goes to a new file of its own in `folder`,
// created exclusively under a hidden name and renamed when whole, as the
// program writes its outputs. Negative when the way cannot copy these files
// (a kernel copy between two file systems).
double TimeJob(const std::vector<std::vector<Piece>>& outputs, const std::string& folder,
               const Strategy& copy) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string final = folder + "/out" + std::to_string(i) + ".mp3";
        const std::string staged = folder + "/.out" + std::to_string(i) + ".mp3.bench.part";
        const int out = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0) {
            Die(staged);
        }
        for (const Piece& piece : outputs[i]) {
            if (!copy(piece, out)) {
                if (errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP) {
                    Die("copy");
                }
                ::close(out);
                ::unlink(staged.c_str());
                return -1;
            }
        }
        if (::close(out) != 0 || ::rename(staged.c_str(), final.c_str()) != 0) {
            Die(final);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        ::unlink((folder + "/out" + std::to_string(i) + ".mp3").c_str());
    }
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int runs = 5;
    if (args.size() >= 2 && args[args.size() - 2] == "--runs") {
        runs = std::max(1, std::atoi(args.back().c_str()));
        args.resize(args.size() - 2);
    }
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: copy_strategies FOLDER BIG_FILE PART_FILE... [--runs N]\n");
        return 2;
    }
    const std::string folder = args[0];
    const int big = OpenInput(args[1]);
    const std::uint64_t bigBytes = SizeOf(big);

    // The split: 20 ranges of the big file, cut at odd offsets as frame headers are.
    std::vector<std::vector<Piece>> split;
    const std::uint64_t step = bigBytes / 20;
    for (std::uint64_t k = 0; k < 20; ++k) {
        const std::uint64_t from = k == 0 ? 0 : k * step + 417 * k % 1000;
        const std::uint64_t to = k == 19 ? bigBytes : (k + 1) * step + 417 * (k + 1) % 1000;
        split.push_back({{big, static_cast<off_t>(from), to - from}});
    }
    // The join: every part but its last 128 bytes (its tag), into one file.
    std::vector<std::vector<Piece>> join(1);
    std::uint64_t joinBytes = 0;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const int part = OpenInput(args[i]);
        const std::uint64_t size = SizeOf(part);
        join[0].push_back({part, 0, size > 128 ? size - 128 : size});
        joinBytes += join[0].back().length;
    }

    struct Way {
        const char* name;
        Strategy copy;
    };
    const Way ways[] = {
        {"copy_file_range", KernelCopyFileRange},
        {"sendfile", KernelSendfile},
        {"pread/write 256 KiB", BufferLoop(std::size_t{256} << 10)},
        {"pread/write 1 MiB", BufferLoop(std::size_t{1} << 20)},
        {"pread/write 4 MiB", BufferLoop(std::size_t{4} << 20)},
    };
    struct Job {
        const char* name;
        const std::vector<std::vector<Piece>>* outputs;
        std::uint64_t bytes;
    };
    const Job jobs[] = {{"split (20 files)", &split, bigBytes}, {"join (1 file)", &join, joinBytes}};
    for (const Job& job : jobs) {
        // Warm the cache and the file system once with every way.
        for (const Way& way : ways) {
            TimeJob(*job.outputs, folder, way.copy);
        }
        // The runs interleave the ways, so a slow moment of the disk is shared.
        std::vector<std::vector<double>> times(std::size(ways));
        for (int r = 0; r < runs; ++r) {
            for (std::size_t w = 0; w < std::size(ways); ++w) {
                times[w].push_back(TimeJob(*job.outputs, folder, ways[w].copy));
            }
        }
        std::vector<double> medians;
        double best = 0;
        for (const auto& t : times) {
            medians.push_back(Median(t));
            if (medians.back() > 0 && (best == 0 || medians.back() < best)) {
                best = medians.back();
            }
        }
        std::printf("  %s, %.0f MiB:\n", job.name, static_cast<double>(job.bytes) / 1048576.0);
        for (std::size_t w = 0; w < std::size(ways); ++w) {
            if (medians[w] < 0) {
                std::printf("    %-20s cannot copy between these files\n", ways[w].name);
                continue;
            }
            std::printf("    %-20s %.3f s  %5.2f GB/s  x%.2f%s\n", ways[w].name, medians[w],
                        static_cast<double>(job.bytes) / medians[w] / 1e9, medians[w] / best,
                        medians[w] == best ? "  fastest" : "");
        }
    }
    return 0;
}
