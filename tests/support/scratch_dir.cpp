/*
 * Gives a test a folder that lasts as long as its ScratchDir object, and moves whole files between
 * disk and memory as bytes. The constructor makes the folder, tests write and read files at paths
 * under it, and the destructor deletes the tree. Failing to make the folder or write a file fails
 * the test, while errors of the clean-up are dropped.
 */
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace coupilo::test {

// A new folder under the system's temporary folder, as mkdtemp makes one (which
// Windows lacks): a random name, taken only if no other folder has it.
ScratchDir::ScratchDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "coupilo-test-%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFF'FFFF'FFFFull));
        std::error_code error;
        // False without an error means the name is already taken, so the loop draws another; a
        // real error ends it at once.
        if (std::filesystem::create_directory(parent / name, error)) {
            m_path = parent / name;
            return;
        }
        if (error) {
            break;
        }
    }
    ADD_FAILURE() << "cannot make a scratch folder";
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // A test may have taken the owner's rights off the folder, and without them its entries could
    // not be removed.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

Bytes ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace coupilo::test
