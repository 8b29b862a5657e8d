#pragma once
// The text encodings CUE sheets come in. Players and burning programs of the
// Windows world write the system's code page, newer ones UTF-8 (some with a
// BOM), a few UTF-16 with a BOM.
#include <optional>
#include <string>
#include <string_view>

namespace coupilo::cuts {

// A sheet's bytes as UTF-8 text without BOM. A UTF-16 BOM (either byte order)
// reads UTF-16; otherwise valid UTF-8, with or without its BOM, stays as it is,
// and anything else is read as Windows-1252, the undefined codes 81, 8D, 8F, 90
// and 9D giving the C1 controls of the same value. Empty (not text) for broken
// UTF-16 (odd length, unpaired surrogate) and for a text holding a zero byte.
std::optional<std::string> DecodeCueText(std::string_view bytes);

}  // namespace coupilo::cuts
