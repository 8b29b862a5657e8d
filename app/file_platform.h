#pragma once
// Between the part of File that every platform shares (file.cpp) and each
// platform's own file code (and OutputFile's); not for use outside them.
#include <cstdint>
#include <limits>

#include "app/file.h"
#include "app/system_calls.h"

namespace coupilo::app::detail {

// File offsets are signed 64-bit numbers on every platform.
inline constexpr std::uint64_t kMaxOffsetBytes =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The table every File operation calls through: the real calls unless a test
// put others in their place.
const SystemCalls& Calls();

enum class KernelCopy { Done, Fallback, Failed };

// Copies [offsetBytes, offsetBytes + lengthBytes) of `from` to the end of `to`
// with the kernel's own copy calls, adding what they copied to `doneBytes`.
// Done when the whole length is copied; Fallback when the platform has no such
// call, or the kernel cannot go on with these two files (the caller copies the
// rest another way); Failed on a read or write error. The position of `from`
// is left unspecified.
KernelCopy CopyWithKernel(File& from, std::uint64_t offsetBytes, std::uint64_t lengthBytes,
                          File& to, std::uint64_t& doneBytes);

}  // namespace coupilo::app::detail
