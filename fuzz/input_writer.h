#pragma once
// Writes inputs in the layout FuzzedDataProvider reads: strings from the front
// (a string ends at a backslash followed by any other byte; two backslashes
// stand for one), integers from the back, their bytes most significant first,
// each taking as many bytes as its range needs. Lets the seed generator spell
// out meaningful programs for the fuzz targets that read that way.
#include <cstdint>
#include <string>
#include <vector>

namespace coupilo::fuzz {

class InputWriter {
public:
    void String(const std::string& text) {
        for (char c : text) {
            m_front.push_back(static_cast<std::uint8_t>(c));
            if (c == '\\') {
                m_front.push_back('\\');
            }
        }
        m_front.push_back('\\');
        m_front.push_back('x');
    }
    // An integer of a range that needs `bytes` bytes, holding `value` (the
    // reader takes it modulo the range's size, from its least value up).
    void Integer(std::uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) {
            m_back.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
    void Byte(std::uint8_t value) { Integer(value, 1); }
    // Bytes taken whole from the front after everything else (ConsumeRemainingBytes).
    void Rest(const std::vector<std::uint8_t>& bytes) { m_rest = bytes; }

    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> out = m_front;
        out.insert(out.end(), m_rest.begin(), m_rest.end());
        out.insert(out.end(), m_back.rbegin(), m_back.rend());
        return out;
    }

private:
    std::vector<std::uint8_t> m_front;
    std::vector<std::uint8_t> m_back;  // in the order the reader takes them
    std::vector<std::uint8_t> m_rest;
};

}  // namespace coupilo::fuzz
