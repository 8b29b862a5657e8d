// The parts of File that are the same on every platform: the table of system
// calls, the copy of a range and its pieces.
#include <algorithm>
#include <memory>
#include <new>

#include "app/file.h"
#include "app/file_platform.h"
#include "app/system_calls.h"

namespace coupilo::app {
namespace {

SystemCalls& Table() {
    static SystemCalls table = RealSystemCalls();
    return table;
}

// How a copy moves its bytes: the kernel's copy first (copy_file_range, then
// sendfile, the loop for whatever they leave), or the loop alone.
enum class CopyWay { KernelFirst, LoopOnly };

// The loop's buffer is one per thread, so a run (one thread) allocates it once
// however many tracks, inputs and pieces it copies; each of its reads and
// writes is at most this size.
constexpr std::size_t kLoopBufferBytes = std::size_t{256} << 10;
static_assert(kCopyPieceBytes % kLoopBufferBytes == 0, "pieces end where the loop's writes do");

// Warm-cache copies of 1 GiB on this program's two kinds of run, each way once
// a round, in turn, median of 7 rounds (coupilo_copy_bench; Linux 6.18, 15-core
// EPYC under load, ext4 on the disk, tmpfs, btrfs and XFS as loop images):
//
//   split: 20 ranges at frame offsets into 20 new files
//                        ext4     tmpfs    btrfs    XFS
//     copy_file_range    0.532 s  0.684 s  1.256 s  0.351 s
//     sendfile           0.519    0.721    1.330    0.367
//     loop, 128 KiB      0.428    0.723    1.462    0.267
//     loop, 256 KiB      0.401    0.703    1.352    0.404
//     loop, 1 MiB        0.931    0.701    1.308    0.559
//     loop, 4 MiB        0.864    0.744    1.349    0.404
//
//   join: 20 inputs of 50 MB, each but its last 128 bytes, into one new file
//     copy_file_range    0.492 s  0.613 s  0.000 s  0.001 s   (btrfs and XFS share
//     sendfile           0.452    0.616    1.195    0.329      the blocks: no copy)
//     loop, 128 KiB      0.493    0.682    1.321    0.319
//     loop, 256 KiB      0.422    0.613    1.247    0.262
//     loop, 1 MiB        0.371    0.651    1.219    0.214
//     loop, 4 MiB        0.380    0.707    1.315    0.198
//
// The same copies through the whole program, each run a new process after the
// last one's files were removed, as a user's runs are, in paired rounds on ext4
// (0.45-0.86 s for `cp` and `cat` on a busy machine):
//     split, the loop of 256 KiB   0.564-0.795 s   (the kernel's copy 0.552-0.793 s)
//     join, the kernel's copy      0.481-0.664 s   (the loop of 256 KiB 0.809-1.063 s)
// A write loop makes the page cache allocate larger blocks of memory, which a
// new process on a busy machine often gets only after the kernel compacts
// memory (a quarter of a join's time in the loop went there); the kernel's copy
// never asks for them. So:
//   - a split copies with the loop: where the kernel cannot share blocks it
//     copies through a pipe of a few pages, and ranges that start inside a page,
//     as a split's cut at frame offsets do, cost it most (the same split cut at
//     page offsets took 0.37 s on ext4). The loop was faster on ext4 and XFS
//     and never slower beyond the noise; 256 KiB stays in the core's own cache.
//   - a join takes the kernel's copy: its inputs start at offset 0, so btrfs
//     and XFS copy without moving the bytes (as network file systems can on the
//     server), on ext4 the whole program ran faster with it, and on tmpfs the
//     ways tied.
CopyWay ChooseWay(CopyUse use) {
    if (Table().kernelCopyFirst) {
        return CopyWay::KernelFirst;
    }
    switch (use) {
    case CopyUse::TrackOfSplit:
        return CopyWay::LoopOnly;
    case CopyUse::InputOfJoin:
        return CopyWay::KernelFirst;
    }
    return CopyWay::KernelFirst;
}

// The calling thread's loop buffer of kLoopBufferBytes, allocated at its first
// use; null when memory cannot be had.
std::uint8_t* LoopBuffer() {
    thread_local std::unique_ptr<std::uint8_t[]> buffer;
    if (!buffer) {
        buffer.reset(new (std::nothrow) std::uint8_t[kLoopBufferBytes]);
    }
    return buffer.get();
}

// The read and write loop, through File's own calls, kLoopBufferBytes at a time;
// `to` stands at `toAtBytes`. Its writes begin at multiples of kLoopBufferBytes in
// `to` but the first: ext4 keeps a file's pages in large blocks (folios) only
// where whole aligned blocks are written, and a track that begins with bytes of
// our own (a tag, an Info frame) would otherwise be written a little off them
// throughout. With every write off by a tag's length, 20 tracks of 1 GiB took
// a fifth longer to write (0.42 s against 0.35 s, Linux 6.18); aligned to pages
// only, still 0.40 s.
std::optional<std::uint64_t> CopyWithBuffer(File& from, std::uint64_t offsetBytes,
                                            std::uint64_t lengthBytes, File& to,
                                            std::uint64_t toAtBytes) {
    if (!from.Seek(offsetBytes)) {
        return std::nullopt;
    }
    std::uint8_t* const buffer = LoopBuffer();
    if (buffer == nullptr) {
        return std::nullopt;
    }
    std::uint64_t done = 0;
    std::size_t bufferBytes = kLoopBufferBytes - static_cast<std::size_t>(toAtBytes % kLoopBufferBytes);
    while (done < lengthBytes) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(lengthBytes - done, bufferBytes));
        bufferBytes = kLoopBufferBytes;
        const std::optional<std::size_t> got = from.Read(buffer, want);
        if (!got) {
            return std::nullopt;
        }
        if (*got > 0 && !to.Write(buffer, *got)) {
            return std::nullopt;
        }
        done += *got;
        if (*got < want) {
            break;  // `from` ended
        }
    }
    return done;
}

std::optional<std::uint64_t> CopyRangeWay(File& from, std::uint64_t offsetBytes,
                                          std::uint64_t lengthBytes, File& to, CopyWay way,
                                          std::uint64_t toAtBytes = 0) {
    if (!from.IsOpen() || !to.IsOpen() || offsetBytes > detail::kMaxOffsetBytes) {
        return std::nullopt;
    }
    lengthBytes = std::min(lengthBytes, detail::kMaxOffsetBytes - offsetBytes);
    std::uint64_t done = 0;
    if (way == CopyWay::KernelFirst) {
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
    }
    const std::optional<std::uint64_t> rest =
        CopyWithBuffer(from, offsetBytes + done, lengthBytes - done, to, toAtBytes + done);
    if (!rest) {
        return std::nullopt;
    }
    return done + *rest;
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
                                       std::uint64_t lengthBytes, File& to) {
    return CopyRangeWay(from, offsetBytes, lengthBytes, to, CopyWay::KernelFirst);
}

PieceCopy CopyRangeInPieces(File& from, std::uint64_t beginBytes, std::uint64_t endBytes, File& to,
                            CopyUse use,
                            const std::function<bool(std::uint64_t reachedBytes)>& pieceDone,
                            std::uint64_t toAtBytes) {
    const CopyWay way = ChooseWay(use);
    // The first piece ends at a multiple of the loop's buffer in `to`, so the
    // pieces after it begin there.
    std::uint64_t pieceBytes = kCopyPieceBytes - toAtBytes % kLoopBufferBytes;
    for (std::uint64_t at = beginBytes; at < endBytes;) {
        const std::uint64_t piece = std::min(pieceBytes, endBytes - at);
        pieceBytes = kCopyPieceBytes;
        const std::optional<std::uint64_t> copied =
            CopyRangeWay(from, at, piece, to, way, toAtBytes + (at - beginBytes));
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
