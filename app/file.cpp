// The parts of File that are the same on every platform: the table of system
// calls, the copy of a range and its pieces.
#include <algorithm>
#include <memory>

#include "app/file.h"
#include "app/file_platform.h"
#include "app/system_calls.h"

namespace coupilo::app {
namespace {

// The buffer of the read and write loop. Measured with bench/copy_strategies
// (scripts/bench.sh; page cache warm, each output staged and renamed, median
// of 3, time against the fastest way of that row):
//
//                      split: 256 MiB into 20 new files  |  join: 6 files of 48 MB into 1
//                      ext4   tmpfs  btrfs  xfs          |  ext4   tmpfs  btrfs  xfs
//   copy_file_range    1.42   1.00   1.05   2.12         |  1.01   1.16   1.00   1.00
//   sendfile           1.36   1.01   1.02   2.08         |  1.00   1.00   1.15   1.12
//   loop, 256 KiB      1.23   1.21   1.03   1.40         |  1.59   2.16   1.74   2.06
//   loop, 1 MiB        1.00   1.26   1.17   1.19         |  1.47   1.52   1.94   2.48
//   loop, 4 MiB        1.01   1.26   1.00   1.00         |  1.52   1.91   1.94   2.38
//
// A second run (median of 5) gave the same order on ext4 and XFS (the kernel's
// copy 1.55 to 1.65 times the loop's time for the split), while on tmpfs and
// btrfs the kernel's copy came out ahead for the split by 17 % and 11 %: on a
// loaded machine such rows differ by about 10 % from run to run.
//
// So the split, which fills many new files, copies with the loop on 4 MiB (the
// fastest, or within a few per cent, on ext4, XFS and btrfs; 15 to 26 % behind
// on tmpfs), and the join, which fills one file, with the kernel's copy (the
// fastest or within 16 %; the loop is 1.5 to 2.5 times slower there). The
// buffer stays far below the 16 MiB a run may use.
constexpr std::size_t kCopyBufferBytes = std::size_t{4} << 20;

SystemCalls& Table() {
    static SystemCalls table = RealSystemCalls();
    return table;
}

// The read and write loop on one buffer, through File's own calls.
std::optional<std::uint64_t> CopyWithBuffer(File& from, std::uint64_t offsetBytes,
                                            std::uint64_t lengthBytes, File& to) {
    if (!from.Seek(offsetBytes)) {
        return std::nullopt;
    }
    const std::size_t bufferBytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(lengthBytes, kCopyBufferBytes));
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bufferBytes == 0 ? 1 : bufferBytes]);
    std::uint64_t done = 0;
    while (done < lengthBytes) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(lengthBytes - done, bufferBytes));
        const std::optional<std::size_t> got = from.Read(buffer.get(), want);
        if (!got) {
            return std::nullopt;
        }
        if (*got > 0 && !to.Write(buffer.get(), *got)) {
            return std::nullopt;
        }
        done += *got;
        if (*got < want) {
            break;  // `from` ended
        }
    }
    return done;
}

}  // namespace

namespace detail {

const SystemCalls& Calls() { return Table(); }

}  // namespace detail

SystemCalls SetSystemCallsForTest(const SystemCalls& calls) {
    const SystemCalls previous = Table();
    Table() = calls;
    return previous;
}

std::optional<std::uint64_t> CopyRange(File& from, std::uint64_t offsetBytes,
                                       std::uint64_t lengthBytes, File& to, CopyWay way) {
    if (!from.IsOpen() || !to.IsOpen() || offsetBytes > detail::kMaxOffsetBytes) {
        return std::nullopt;
    }
    lengthBytes = std::min(lengthBytes, detail::kMaxOffsetBytes - offsetBytes);
    if (way == CopyWay::Buffered) {
        return CopyWithBuffer(from, offsetBytes, lengthBytes, to);
    }
    std::uint64_t done = 0;
    switch (detail::CopyWithKernel(from, offsetBytes, lengthBytes, to, done)) {
    case detail::KernelCopy::Failed:
        return std::nullopt;
    case detail::KernelCopy::Done:
        // The kernel's calls leave the position of `from` alone.
        if (!from.Seek(offsetBytes + done)) {
            return std::nullopt;
        }
        return done;
    case detail::KernelCopy::Fallback:
        break;
    }
    const std::optional<std::uint64_t> rest =
        CopyWithBuffer(from, offsetBytes + done, lengthBytes - done, to);
    if (!rest) {
        return std::nullopt;
    }
    return done + *rest;
}

PieceCopy CopyRangeInPieces(File& from, std::uint64_t beginBytes, std::uint64_t endBytes, File& to,
                            const std::function<bool(std::uint64_t reachedBytes)>& pieceDone,
                            CopyWay way) {
    for (std::uint64_t at = beginBytes; at < endBytes;) {
        const std::uint64_t piece = std::min(kCopyPieceBytes, endBytes - at);
        const std::optional<std::uint64_t> copied = CopyRange(from, at, piece, to, way);
        if (!copied || *copied != piece) {
            return PieceCopy::Failed;
        }
        at += piece;
        if (!pieceDone(at)) {
            return at < endBytes ? PieceCopy::Stopped : PieceCopy::Copied;
        }
    }
    return PieceCopy::Copied;
}

}  // namespace coupilo::app
