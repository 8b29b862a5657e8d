#pragma once
// The fuzz input as a file the engine can open by path: an in-memory file
// (memfd) refilled for every input and opened anew through /proc/self/fd, so
// each open has its own offset and nothing touches the disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace coupilo::fuzz {

class MemoryFile {
public:
    explicit MemoryFile(const char* name) : m_fd(::memfd_create(name, MFD_CLOEXEC)) {
        if (m_fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~MemoryFile() { ::close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the whole content; aborts when the system refuses (the fuzzer
    // must never mistake a harness fault for an engine fault).
    void Fill(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(m_fd, 0) != 0) {
            std::abort();
        }
        std::size_t done = 0;
        while (done < size) {
            const ssize_t put = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
            if (put <= 0) {
                std::abort();
            }
            done += static_cast<std::size_t>(put);
        }
    }
    const std::string& Path() const { return m_path; }

private:
    int m_fd;
    std::string m_path;
};

// Stops the run with a message naming the broken property; libFuzzer saves the
// input that led here.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

inline void Check(bool holds, const char* what) {
    if (!holds) {
        Fail(what);
    }
}

}  // namespace coupilo::fuzz
