/*
 * Parses JSON by recursive descent into a tree of JsonValue, and looks up fields and items in it.
 * JsonValue::Parse sets a reader on the text, whose single cursor moves forward over what each
 * method recognises. Value picks the method by the first character, and Array and Object call it
 * again for what they hold. A method that fails may leave the cursor and the value half done, so
 * failure is passed straight up and Parse drops the tree.
 */
#include "support/json_value.h"

#include <cstdlib>

namespace coupilo::test {

// A friend of JsonValue, so it fills the private fields directly. One reader serves one parse: the
// cursor is not set back.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : m_text(text) {}

    bool ReadWhole(JsonValue& value) {
        Blanks();
        if (!Value(value)) {
            return false;
        }
        Blanks();
        // Text left over is a failure: in "1 2" the cursor stops at the 2.
        return m_at == m_text.size();
    }

private:
    // Just the four blanks of JSON; isspace would let a form feed or a vertical tab through as
    // well.
    void Blanks() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' ||
                                         m_text[m_at] == '\t' || m_text[m_at] == '\r')) {
            ++m_at;
        }
    }
    bool Literal(const char* word) {
        const std::string w = word;
        // compare stops at the end of the text, so a cut-off "tru" is merely unequal. The cursor
        // moves only on a match.
        if (m_text.compare(m_at, w.size(), w) != 0) {
            return false;
        }
        m_at += w.size();
        return true;
    }
    bool Value(JsonValue& value) {
        // Limits the recursion, and with it the stack: 64 values may be nested, so a number inside
        // 64 arrays is the 65th and is refused.
        if (m_at >= m_text.size() || ++m_depth > 64) {
            return false;
        }
        bool ok = false;
        const char c = m_text[m_at];
        if (c == '{') {
            ok = Object(value);
        } else if (c == '[') {
            ok = Array(value);
        } else if (c == '"') {
            value.m_kind = JsonValue::Kind::String;
            ok = String(value.m_text);
        } else if (c == 't' || c == 'f') {
            value.m_kind = JsonValue::Kind::Bool;
            // The first letter only chooses the word; Literal then checks all of it, so "falsy"
            // fails.
            value.m_bool = c == 't';
            ok = Literal(c == 't' ? "true" : "false");
        } else if (c == 'n') {
            value.m_kind = JsonValue::Kind::Null;
            ok = Literal("null");
        } else {
            // Whatever cannot start a value ends here too, and Number refuses it: in "[1,]" it is
            // the closing bracket.
            ok = Number(value);
        }
        --m_depth;
        return ok;
    }
    // Walks the JSON grammar by hand before converting, because strtod alone would also take
    // "0x10", "inf" and ".5".
    bool Number(JsonValue& value) {
        const std::size_t start = m_at;
        // Answers whether there was at least one digit, which is what refuses "1." and "1e".
        auto digits = [&] {
            const std::size_t from = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
                ++m_at;
            }
            return m_at > from;
        };
        if (m_at < m_text.size() && m_text[m_at] == '-') {
            ++m_at;
        }
        // A leading 0 stands alone: of "01" only the 0 is taken, and the 1 left over makes the
        // caller's next check fail.
        if (m_at < m_text.size() && m_text[m_at] == '0') {
            ++m_at;
        } else if (!digits()) {
            return false;
        }
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (!digits()) {
                return false;
            }
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) {
                ++m_at;
            }
            if (!digits()) {
                return false;
            }
        }
        value.m_kind = JsonValue::Kind::Number;
        // The spelling is kept beside the double, so 2.50 can be told from 2.5. strtod expects the
        // decimal point of the current C locale, which is a dot unless the program has changed it.
        // A number too large, such as 1e999, is accepted as infinity.
        value.m_text = m_text.substr(start, m_at - start);
        value.m_number = std::strtod(value.m_text.c_str(), nullptr);
        return true;
    }
    // The first byte tells the length, and each later byte carries six bits. U+20AC takes three:
    // E0 | 2, 80 | 02 and 80 | 2C give E2 82 AC. The shifts bind tighter than the |.
    static void PutUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool Hex4(unsigned& code) {
        // Checked once for all four digits, so the loop can read without looking for the end.
        if (m_at + 4 > m_text.size()) {
            return false;
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = m_text[m_at++];
            code <<= 4;
            if (h >= '0' && h <= '9') {
                code |= static_cast<unsigned>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                code |= static_cast<unsigned>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                code |= static_cast<unsigned>(h - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }
    // Expects the cursor on the opening quote, which it skips unseen, and appends to `out`, so
    // callers pass an empty string. Text that ends before the closing quote falls out of the loop
    // and fails.
    bool String(std::string& out) {
        ++m_at;  // the opening quote
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') {
                return true;
            }
            // Without the cast, bytes of UTF-8 text from 0x80 up would be negative where char is
            // signed, and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;  // control characters must be escaped
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) {
                return false;
            }
            const char e = m_text[m_at++];
            switch (e) {
            case '"': case '\\': case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = 0;
                if (!Hex4(code)) {
                    return false;
                }
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                        return false;
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                PutUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }
    bool Array(JsonValue& value) {
        value.m_kind = JsonValue::Kind::Array;
        ++m_at;
        Blanks();
        // The empty array is settled here, because the loop demands a value after the bracket and
        // after each comma.
        if (m_at < m_text.size() && m_text[m_at] == ']') {
            ++m_at;
            return true;
        }
        for (;;) {
            JsonValue item;
            Blanks();
            if (!Value(item)) {
                return false;
            }
            value.m_items.push_back(std::move(item));
            Blanks();
            if (m_at < m_text.size() && m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            // No comma follows, so only the closing bracket is accepted.
            return Literal("]");
        }
    }
    bool Object(JsonValue& value) {
        value.m_kind = JsonValue::Kind::Object;
        ++m_at;
        Blanks();
        if (m_at < m_text.size() && m_text[m_at] == '}') {
            ++m_at;
            return true;
        }
        for (;;) {
            Blanks();
            std::string key;
            // The quote is tested here since String does not look at it.
            if (m_at >= m_text.size() || m_text[m_at] != '"' || !String(key)) {
                return false;
            }
            for (const std::string& seen : value.m_keys) {
                if (seen == key) {
                    return false;  // a key given twice
                }
            }
            Blanks();
            if (!Literal(":")) {
                return false;
            }
            Blanks();
            JsonValue item;
            if (!Value(item)) {
                return false;
            }
            // Key and value go in together, and only once the value is read, so that index i means
            // the same field in both vectors. The lookup by key relies on it.
            value.m_keys.push_back(key);
            value.m_items.push_back(std::move(item));
            Blanks();
            if (m_at < m_text.size() && m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            return Literal("}");
        }
    }

    // A reference, so the text must outlive the reader; Parse keeps both within one call.
    const std::string& m_text;
    // The next character to read. It never passes the end of the text, which compare in Literal
    // needs in order not to throw.
    std::size_t m_at = 0;
    int m_depth = 0;
};

std::optional<JsonValue> JsonValue::Parse(const std::string& text) {
    JsonValue value;
    JsonReader reader(text);
    if (!reader.ReadWhole(value)) {
        return std::nullopt;
    }
    return value;
}

// Tells a missing field from one whose value is null; operator[] answers both alike.
bool JsonValue::Has(const std::string& key) const {
    for (const std::string& k : m_keys) {
        if (k == key) {
            return true;
        }
    }
    return false;
}

const JsonValue& JsonValue::operator[](const std::string& key) const {
    // Static, so that the reference returned stays good after the call. A null value has no keys
    // either, so a chain such as v["a"]["b"] gives null when "a" is missing.
    static const JsonValue kNull;
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == key) {
            return m_items[i];
        }
    }
    return kNull;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
    static const JsonValue kNull;
    // The kind is checked because an object keeps its values in m_items too; an index into an
    // object gives null, not a field.
    return index < m_items.size() && m_kind == Kind::Array ? m_items[index] : kNull;
}

}  // namespace coupilo::test
