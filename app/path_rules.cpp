#include <algorithm>

#include "app/path_rules.h"

namespace coupilo::app {

bool NamesWindowsDevice(std::string_view name) {
    // The device name is the part before the first dot, blanks after it ignored.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    auto isWord = [&](std::string_view text, std::string_view word) {
        return text.size() >= word.size() &&
               std::equal(word.begin(), word.end(), text.begin(),
                          [&](char w, char t) { return upper(t) == w; });
    };
    if (stem.size() == 3) {
        return isWord(stem, "CON") || isWord(stem, "PRN") || isWord(stem, "AUX") || isWord(stem, "NUL");
    }
    if (isWord(stem, "COM") || isWord(stem, "LPT")) {
        const std::string_view digit = stem.substr(3);
        return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
               digit == "\xC2\xB2" || digit == "\xC2\xB3";
    }
    return false;
}

bool WindowsKeepsName(std::string_view name) {
    return name == "." || name == ".." || name.empty() || (name.back() != '.' && name.back() != ' ');
}

}  // namespace coupilo::app
