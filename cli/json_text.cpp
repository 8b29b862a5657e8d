/*
 * Builds JSON text by plain string concatenation, with no document tree behind it. Strings pass
 * through JsonString, which checks each sequence with Utf8SequenceAt before copying it. The
 * numeric and bool overloads of Add turn their value into text and end in the string overload, the
 * one place that joins a key to its value. Text given as a value or an array item goes in as it
 * is, so callers must pass finished JSON.
 */
#include "cli/json_text.h"

#include <cstdio>

namespace coupilo::cli {
namespace {

// The length of the valid UTF-8 sequence at `at`, or 0.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned min = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    // The shift leaves the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    unsigned code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    // The lead byte alone does not rule out overlong forms (E0 80 80), surrogates (ED A0 80) or
    // codes past U+10FFFF (F4 90 80 80).
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const std::size_t length = Utf8SequenceAt(text, at);
        // Only one byte is skipped, so the next one is tried as a lead: E9 followed by "t" gives
        // U+FFFD and then "t".
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(at, length));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
        at += length;
    }
    return out + "\"";
}

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string utf8;
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            // The shift binds tighter than the OR: 0xE9 becomes 0xC3 0xA9.
            utf8 += static_cast<char>(0xC0 | byte >> 6);
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

std::string JsonLatin1String(std::string_view latin1) { return JsonString(Latin1ToUtf8(latin1)); }

std::string JsonSeconds(std::int64_t hundredths) {
    char text[32];
    // The sign is kept apart because the whole part can be zero: -5 gives -0.05, where -5 / 100
    // alone would lose the minus.
    const char* sign = hundredths < 0 ? "-" : "";
    const std::int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
    std::snprintf(text, sizeof text, "%s%lld.%02lld", sign, static_cast<long long>(magnitude / 100),
                  static_cast<long long>(magnitude % 100));
    return text;
}

// The key is escaped here, the value is not; a key added twice appears twice.
JsonObject& JsonObject::Add(std::string_view key, std::string value) {
    if (!m_fields.empty()) {
        m_fields += ',';
    }
    m_fields += JsonString(key) + ":" + value;
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, std::int64_t value) {
    return Add(key, std::to_string(value));
}

JsonObject& JsonObject::Add(std::string_view key, std::uint64_t value) {
    return Add(key, std::to_string(value));
}

JsonObject& JsonObject::Add(std::string_view key, bool value) {
    // The std::string is needed: a bare literal would pick the deleted overload.
    return Add(key, std::string(value ? "true" : "false"));
}

JsonObject& JsonObject::Merge(const JsonObject& other) {
    // A comma goes in only when both sides hold fields, so merging with an empty object on either
    // side leaves no stray comma.
    if (!other.m_fields.empty()) {
        m_fields += (m_fields.empty() ? "" : ",") + other.m_fields;
    }
    return *this;
}

std::string JsonArray(const std::vector<std::string>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i == 0 ? "" : ",") + values[i];
    }
    return text + "]";
}

}  // namespace coupilo::cli
