#pragma once
// A strict reader of JSON text for tests that check the tool's JSON output
// field by field. Anything that is not one whole JSON value is refused.
#include <optional>
#include <string>
#include <vector>

namespace coupilo::test {

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    // Empty when `text` (blanks around it aside) is not exactly one JSON value.
    static std::optional<JsonValue> Parse(const std::string& text);

    Kind kind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::Null; }
    bool Bool() const { return m_bool; }
    double Number() const { return m_number; }
    const std::string& NumberText() const { return m_text; }  // as written: "2.61"
    const std::string& String() const { return m_text; }
    const std::vector<JsonValue>& Items() const { return m_items; }
    std::size_t Size() const { return m_kind == Kind::Object ? m_keys.size() : m_items.size(); }
    const std::vector<std::string>& Keys() const { return m_keys; }  // in their order
    bool Has(const std::string& key) const;
    // The field or item; a null value when there is none.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](std::size_t index) const;

private:
    friend class JsonReader;
    Kind m_kind = Kind::Null;
    bool m_bool = false;
    double m_number = 0;
    std::string m_text;
    std::vector<JsonValue> m_items;      // array items, or object values in key order
    std::vector<std::string> m_keys;
};

}  // namespace coupilo::test
