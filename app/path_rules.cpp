#include "app/path_rules.h"

#include <algorithm>

namespace coupilo::app {
namespace {

FolderCaseProbe g_folderCaseProbe = nullptr;

// The lower-case letter of one code point, for the blocks CaseFolded names.
char32_t Lower(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    if (c == 0x178) {
        return 0xFF;  // Ÿ
    }
    // Latin Extended-A: upper and lower letters in pairs, even then odd, but
    // for the stretches from Ĺ to Ň and from Ź to Ž, odd then even.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return c % 2 == 0 ? c + 1 : c;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return c % 2 == 1 ? c + 1 : c;
    }
    return c;
}

void AppendUtf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool FolderIgnoresCase(const std::filesystem::path& folder) {
    return g_folderCaseProbe ? g_folderCaseProbe(folder) : PlatformFolderIgnoresCase(folder);
}

FolderCaseProbe SetFolderCaseProbeForTest(FolderCaseProbe probe) {
    const FolderCaseProbe before = g_folderCaseProbe;
    g_folderCaseProbe = probe;
    return before;
}

std::string CaseFolded(std::string_view utf8) {
    std::string folded;
    folded.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // Two- and three-byte sequences below U+0800 hold every letter folded;
        // anything else, well formed or not, is copied as it is.
        if (lead >= 0xC2 && lead <= 0xDF && at + 1 < utf8.size() &&
            (static_cast<unsigned char>(utf8[at + 1]) & 0xC0) == 0x80) {
            const char32_t c = (char32_t{lead} & 0x1F) << 6 | (static_cast<unsigned char>(utf8[at + 1]) & 0x3F);
            AppendUtf8(folded, Lower(c));
            at += 2;
        } else if (lead < 0x80) {
            folded += static_cast<char>(Lower(lead));
            ++at;
        } else {
            folded += utf8[at];
            ++at;
        }
    }
    return folded;
}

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
