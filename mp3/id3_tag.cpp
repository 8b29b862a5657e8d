#include "mp3/id3_tag.h"

#include <cstring>

namespace coupilo::mp3 {
namespace {

// An ID3v2 header: "ID3", major and revision version, flags, then the tag's size
// without this header as four syncsafe bytes (7 bits each, most significant first).
constexpr std::size_t kId3v2HeaderBytes = 10;
constexpr std::size_t kId3v2FooterBytes = 10;
constexpr std::uint8_t kId3v2FooterFlag = 0x10;

// The bytes the tag spans from its first byte, footer included; empty when the
// ten bytes are not an ID3v2 header.
std::optional<std::uint64_t> Id3v2TagBytes(const std::uint8_t* header) {
    if (std::memcmp(header, "ID3", 3) != 0 || header[3] == 0xFF || header[4] == 0xFF) {
        return std::nullopt;
    }
    std::uint64_t bodyBytes = 0;
    for (std::size_t i = 6; i < kId3v2HeaderBytes; ++i) {
        if (header[i] >= 0x80) {
            return std::nullopt;
        }
        bodyBytes = (bodyBytes << 7) | header[i];
    }
    const bool footer = (header[5] & kId3v2FooterFlag) != 0;
    return kId3v2HeaderBytes + bodyBytes + (footer ? kId3v2FooterBytes : 0);
}

std::string Id3v1Text(const std::uint8_t* at, std::size_t count) {
    std::string text(reinterpret_cast<const char*>(at), count);
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

}  // namespace

Id3v1Fields ReadId3v1Fields(const Id3v1Tag& tag) {
    const std::uint8_t* b = tag.bytes.data();
    Id3v1Fields fields;
    fields.title = Id3v1Text(b + 3, 30);
    fields.artist = Id3v1Text(b + 33, 30);
    fields.album = Id3v1Text(b + 63, 30);
    fields.year = Id3v1Text(b + 93, 4);
    if (b[125] == 0 && b[126] != 0) {
        fields.comment = Id3v1Text(b + 97, 28);
        fields.track = b[126];
    } else {
        fields.comment = Id3v1Text(b + 97, 30);
    }
    return fields;
}

bool IsId3v1Tag(const std::uint8_t* last128) { return std::memcmp(last128, "TAG", 3) == 0; }

int ReadId3v1Tag(app::File& file, Id3v1Tag& tag) {
    tag.bytes[0] = 0;
    const std::optional<std::uint64_t> size = file.Size();
    if (!size || *size < kId3v1TagBytes || !file.Seek(*size - kId3v1TagBytes)) {
        return 0;
    }
    const std::optional<std::size_t> got = file.Read(tag.bytes.data(), kId3v1TagBytes);
    if (!got || *got != kId3v1TagBytes || !IsId3v1Tag(tag.bytes.data())) {
        tag.bytes[0] = 0;
    }
    if (!got || *got != kId3v1TagBytes) {
        // The caller counts on the end position; a failed read may have left
        // it anywhere.
        file.Seek(*size);
    }
    return 1;
}

std::optional<std::uint64_t> AudioEndOffset(app::File& file, std::uint64_t sizeBytes,
                                            Id3v1Tag* trailer) {
    if (trailer != nullptr) {
        trailer->bytes[0] = 0;
    }
    if (sizeBytes < kId3v1TagBytes) {
        return sizeBytes;
    }
    Id3v1Tag last;
    if (!file.Seek(sizeBytes - kId3v1TagBytes)) {
        return std::nullopt;
    }
    const std::optional<std::size_t> got = file.Read(last.bytes.data(), last.bytes.size());
    if (!got || *got != last.bytes.size()) {
        return std::nullopt;  // the file is shorter than its size said, or unreadable
    }
    if (!IsId3v1Tag(last.bytes.data())) {
        return sizeBytes;
    }
    if (trailer != nullptr) {
        *trailer = last;
    }
    return sizeBytes - kId3v1TagBytes;
}

std::uint64_t SkipId3v2Tags(app::File& file, std::uint64_t sizeBytes, bool* readFailed) {
    std::uint64_t at = 0;
    if (readFailed != nullptr) {
        *readFailed = false;
    }
    while (sizeBytes - at >= kId3v2HeaderBytes) {
        std::uint8_t header[kId3v2HeaderBytes];
        const bool read = file.Seek(at);
        const std::optional<std::size_t> got =
            read ? file.Read(header, sizeof header) : std::nullopt;
        if (!got || *got != sizeof header) {
            if (readFailed != nullptr) {
                *readFailed = true;
            }
            break;
        }
        const std::optional<std::uint64_t> tagBytes = Id3v2TagBytes(header);
        // A tag that claims more than the file holds is no tag we can trust: its
        // bytes are scanned like any others.
        if (!tagBytes || *tagBytes > sizeBytes - at) {
            break;
        }
        at += *tagBytes;
    }
    return at;
}

}  // namespace coupilo::mp3
