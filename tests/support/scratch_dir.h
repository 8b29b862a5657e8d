#pragma once
// A folder of its own for one test, removed with everything in it at the end.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace coupilo::test {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

using Bytes = std::vector<std::uint8_t>;

void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::filesystem::path& path);

}  // namespace coupilo::test
