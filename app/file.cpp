// The parts of File that are the same on every platform.
#include <algorithm>

#include "app/file.h"

namespace coupilo::app {

PieceCopy CopyRangeInPieces(File& from, std::uint64_t beginBytes, std::uint64_t endBytes, File& to,
                            const std::function<bool(std::uint64_t reachedBytes)>& pieceDone) {
    for (std::uint64_t at = beginBytes; at < endBytes;) {
        const std::uint64_t piece = std::min(kCopyPieceBytes, endBytes - at);
        const std::optional<std::uint64_t> copied = CopyRange(from, at, piece, to);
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
