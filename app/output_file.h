#pragma once
// Every file the engine writes (a track, the joined file, a CUE sheet) goes
// through an OutputFile: a new hidden file in the final name's own folder takes
// the writes and is renamed over the final name only when it is whole. Until
// then the final name is left exactly as it was (absent, or the user's old
// file); a failure, a stop or a signal can leave at most the hidden file, never
// a partial one under the final name. No fsync: sources are never touched, so a
// crash can only lose an output that can be made again.
//
// A final name that holds a device or a FIFO (/dev/stdout, a pipe a user named)
// cannot be renamed over: such an output is written directly, in sequence, and
// what was written stays written.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "app/file.h"

namespace coupilo::app {

// Where a final name comes from, which decides what happens to a symbolic link
// standing at it.
enum class OutputName {
    // Made up by the run (a track's expanded name): whatever stands at the name,
    // a symbolic link included, is replaced by the new file and never followed.
    Made,
    // Named by the user (the join's destination, an exported CUE sheet): a
    // symbolic link is written through, by staging next to its final target and
    // renaming onto that target.
    Given,
};

// What may stand at the final name.
enum class OutputReplace {
    Replace,       // an existing file is replaced when the output is whole
    KeepExisting,  // an existing file (or link) is never replaced: creation or commit fails
};

enum class OutputStatus {
    Ready,         // file holds the output
    Exists,        // KeepExisting, and something already stands at the final name
    IsFolder,      // the final name is a folder
    CannotCreate,  // the system refused (error says why)
};

struct OutputCreation;

class OutputFile {
public:
    // Prepares the output for `finalPath`: a new hidden file beside it, created
    // exclusively and without following links, or for a device or FIFO given by
    // the user, that file itself opened for writing.
    static OutputCreation Create(const std::filesystem::path& finalPath, OutputName name,
                                 OutputReplace replace = OutputReplace::Replace);
    // Standard output as an output written directly (the CLI's "-o -").
    static OutputCreation StandardOutput();

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // discards the output unless it was committed

    // The file that takes the writes; written strictly in sequence.
    File& Stream() { return m_file; }
    // Closes the output and puts it under its final name. False, with the
    // hidden file removed, the final name as it was and Error() saying why, when
    // the close, the check that the hidden file is still in place, or the
    // rename fails (and with KeepExisting when a file appeared at the final name
    // meanwhile).
    bool Commit();
    // Closes the output and removes the hidden file; the final name keeps what
    // it held before. Nothing can be taken back from an output written directly.
    void Discard();

    // The name the output lands on: the final path, or for a given name that is
    // a symbolic link, the link's final target.
    const std::filesystem::path& FinalPath() const { return m_finalPath; }
    // The hidden file, empty for an output written directly.
    const std::filesystem::path& StagedPath() const { return m_stagedPath; }
    bool IsDirect() const { return m_stagedPath.empty(); }
    // Why Commit failed.
    std::error_code Error() const { return m_error; }

private:
    OutputFile(File file, std::filesystem::path finalPath, std::filesystem::path stagedPath,
               OutputReplace replace)
        : m_file(std::move(file)),
          m_finalPath(std::move(finalPath)),
          m_stagedPath(std::move(stagedPath)),
          m_replace(replace) {}
    // A ready creation for the handle `handle`, which the output then owns.
    static OutputCreation Opened(std::intptr_t handle, std::filesystem::path finalPath,
                                 std::filesystem::path stagedPath, OutputReplace replace);
    bool Publish();  // the platform's rename of the closed hidden file; sets m_error
    void RemoveStaged();
    // The hidden file is under its final name: nothing is left to remove.
    void ForgetStaged();

    File m_file;
    std::filesystem::path m_finalPath;
    std::filesystem::path m_stagedPath;
    OutputReplace m_replace = OutputReplace::Replace;
    // On POSIX, the hidden file's entry in the table of files to remove on a
    // second stop signal, which keeps its folder open; -1 for none.
    int m_stagedSlot = -1;
    bool m_done = false;  // committed or discarded
    std::error_code m_error;
};

struct OutputCreation {
    OutputStatus status = OutputStatus::CannotCreate;
    std::error_code error;            // the system's reason, when CannotCreate
    std::optional<OutputFile> file;   // when Ready
};

// The hidden name beside `finalPath` for one output: "." + the final file name
// (cut so the whole name stays within one file-name length) + "." + `suffix` +
// ".part", in the final name's folder.
std::filesystem::path StagedNameFor(const std::filesystem::path& finalPath,
                                    const std::string& suffix);
// A fresh random suffix of 12 lowercase hexadecimal digits.
std::string RandomStagingSuffix();

// What an output for `finalPath` would meet, without creating anything: Ready
// when it would replace nothing, Exists when it would replace an existing file
// (for a made name anything standing there, a link not followed; for a given
// name a regular file at the name or at the end of its links), IsFolder.
OutputStatus CheckOutputName(const std::filesystem::path& finalPath, OutputName name);

// Writes `bytes` as the whole output for `finalPath`: true when it stands
// there complete; otherwise false, the final name as it was and `error` saying
// why.
bool WriteWholeOutput(const std::filesystem::path& finalPath, std::string_view bytes,
                      OutputName name, OutputReplace replace, std::error_code& error);

// Removes every hidden file not yet committed or discarded, through the folder
// each was created in, held open since (a folder renamed meanwhile loses none).
// Async-signal-safe: what a second stop signal calls before the program ends.
// Nothing on Windows, where a console's stop is not a signal.
void RemoveStagedOutputsNow();

// The system's reason for the last file call that failed on this thread (errno,
// or GetLastError on Windows), for messages.
std::error_code LastSystemError();
// The category of the system's error numbers: std::system_category on POSIX; on
// Windows one that words them with FormatMessageW in UTF-8, as every text of the
// program is, never in the ANSI code page.
const std::error_category& SystemCategory();

}  // namespace coupilo::app
