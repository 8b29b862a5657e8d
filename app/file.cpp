// The parts of File that are the same on every platform: the table of system
// calls, the copy of a range and its pieces.
#include <algorithm>
#include <memory>

#include "app/file.h"
#include "app/file_platform.h"
#include "app/system_calls.h"

namespace coupilo::app {
namespace {

constexpr std::size_t kCopyBufferBytes = std::size_t{1} << 20;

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
                                       std::uint64_t lengthBytes, File& to) {
    if (!from.IsOpen() || !to.IsOpen() || offsetBytes > detail::kMaxOffsetBytes) {
        return std::nullopt;
    }
    lengthBytes = std::min(lengthBytes, detail::kMaxOffsetBytes - offsetBytes);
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

bool CopyRangeInPieces(File& from, std::uint64_t beginBytes, std::uint64_t endBytes, File& to,
                       const std::function<void(std::uint64_t reachedBytes)>& pieceDone) {
    for (std::uint64_t at = beginBytes; at < endBytes;) {
        const std::uint64_t piece = std::min(kCopyPieceBytes, endBytes - at);
        const std::optional<std::uint64_t> copied = CopyRange(from, at, piece, to);
        if (!copied || *copied != piece) {
            return false;
        }
        at += piece;
        pieceDone(at);
    }
    return true;
}

}  // namespace coupilo::app
