// The parts of OutputFile that are the same on every platform.
#include <random>
#include <utility>

#include "app/output_file.h"

namespace coupilo::app {

namespace {

// One file name holds at most 255 bytes on every file system the program meets
// (255 UTF-16 units on Windows, a bound of the same size).
constexpr std::size_t kMaxNameBytes = 255;
constexpr char kStagedEnding[] = ".part";
constexpr std::size_t kSuffixDigits = 12;

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string CutUtf8(std::string text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

}  // namespace

std::filesystem::path StagedNameFor(const std::filesystem::path& finalPath,
                                    const std::string& suffix) {
    const std::size_t fixed = 1 + 1 + suffix.size() + sizeof kStagedEnding - 1;
    const std::u8string fileName = finalPath.filename().u8string();
    const std::string name = CutUtf8(std::string(fileName.begin(), fileName.end()),
                                     kMaxNameBytes > fixed ? kMaxNameBytes - fixed : 0);
    const std::string staged = "." + name + "." + suffix + kStagedEnding;
    return finalPath.parent_path() /
           std::filesystem::path(std::u8string(staged.begin(), staged.end()));
}

std::string RandomStagingSuffix() {
    // Seeded once per thread; unpredictable enough that another program cannot
    // guess the next name, and O_EXCL (CREATE_NEW) turns any clash into a retry.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }()};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::uint64_t bits = generator();
    std::string suffix(kSuffixDigits, '0');
    for (char& digit : suffix) {
        digit = kDigits[bits & 0xF];
        bits >>= 4;
    }
    return suffix;
}

bool WriteWholeOutput(const std::filesystem::path& finalPath, std::string_view bytes,
                      OutputName name, OutputReplace replace, std::error_code& error) {
    OutputCreation created = OutputFile::Create(finalPath, name, replace);
    if (created.status != OutputStatus::Ready) {
        error = created.error;
        return false;
    }
    OutputFile& out = *created.file;
    if (!out.Stream().Write(bytes.data(), bytes.size())) {
        error = LastSystemError();
        return false;  // the output is discarded on the way out
    }
    if (!out.Commit()) {
        error = out.Error();
        return false;
    }
    error.clear();
    return true;
}

OutputCreation OutputFile::Opened(std::intptr_t handle, std::filesystem::path finalPath,
                                  std::filesystem::path stagedPath, OutputReplace replace) {
    OutputCreation creation;
    creation.status = OutputStatus::Ready;
    creation.file.emplace(OutputFile(File(handle), std::move(finalPath), std::move(stagedPath), replace));
    return creation;
}

bool OutputFile::Commit() {
    if (m_done) {
        return false;
    }
    m_done = true;
    if (IsDirect()) {
        if (!m_file.Close()) {
            m_error = LastSystemError();
            return false;
        }
        return true;
    }
    // A hidden file whose folder was taken away took every write and is gone.
    const bool inPlace = m_file.IsAt(m_stagedPath);
    if (!m_file.Close()) {
        m_error = LastSystemError();
        RemoveStaged();
        return false;
    }
    if (!inPlace) {
        m_error = std::make_error_code(std::errc::no_such_file_or_directory);
        RemoveStaged();
        return false;
    }
    if (!Publish()) {
        RemoveStaged();
        return false;
    }
    ForgetStaged();
    return true;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : m_file(std::move(other.m_file)),
      m_finalPath(std::move(other.m_finalPath)),
      m_stagedPath(std::move(other.m_stagedPath)),
      m_replace(other.m_replace),
      m_stagedSlot(std::exchange(other.m_stagedSlot, -1)),
      m_done(std::exchange(other.m_done, true)),
      m_error(other.m_error) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        Discard();
        m_file = std::move(other.m_file);
        m_finalPath = std::move(other.m_finalPath);
        m_stagedPath = std::move(other.m_stagedPath);
        m_replace = other.m_replace;
        m_stagedSlot = std::exchange(other.m_stagedSlot, -1);
        m_done = std::exchange(other.m_done, true);
        m_error = other.m_error;
    }
    return *this;
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
    if (m_done) {
        return;
    }
    m_done = true;
    if (m_file.IsOpen()) {
        m_file.Close();  // what it held is thrown away: its close cannot matter
    }
    RemoveStaged();
}

}  // namespace coupilo::app
