#pragma once
// The little JSON the tool prints: strings escaped (and always valid UTF-8),
// numbers, and objects and arrays built field by field.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace coupilo::cli {

// A JSON string of `text`; a byte that is not part of valid UTF-8 becomes U+FFFD.
std::string JsonString(std::string_view text);
// Latin-1 text (as ID3v1 fields hold it) in UTF-8.
std::string Latin1ToUtf8(std::string_view latin1);
// ID3v1 text, which is Latin-1, as a JSON string.
std::string JsonLatin1String(std::string_view latin1);
// Hundredths as a number of seconds with two decimals: 261 gives 2.61.
std::string JsonSeconds(std::int64_t hundredths);

// Fields in the order they are added; each value is JSON text already.
class JsonObject {
public:
    JsonObject& Add(std::string_view key, std::string value);
    JsonObject& Add(std::string_view key, std::int64_t value);
    JsonObject& Add(std::string_view key, std::uint64_t value);
    JsonObject& Add(std::string_view key, int value) { return Add(key, std::int64_t{value}); }
    JsonObject& Add(std::string_view key, bool value);
    // A literal would silently pick the bool overload: say JsonString or std::string.
    JsonObject& Add(std::string_view key, const char* value) = delete;
    // The fields of `other` after these.
    JsonObject& Merge(const JsonObject& other);
    std::string Text() const { return "{" + m_fields + "}"; }

private:
    std::string m_fields;
};

std::string JsonArray(const std::vector<std::string>& values);

inline constexpr char kJsonNull[] = "null";

}  // namespace coupilo::cli
