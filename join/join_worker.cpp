#include "join/join_worker.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/file.h"
#include "app/output_file.h"
#include "app/path_text.h"
#include "join/join_messages.h"
#include "join/joined_info_frame.h"
#include "mp3/audio_extent.h"

namespace coupilo::join {

namespace {

using app::File;
using app::RunOutcome;

// The request, and the inputs' sizes as they stood at intake, for progress.
struct JoinInputs {
    JoinRequest request;
    std::uint64_t totalBytes = 0;
};

JoinInputs ReadInputs(const JoinRequest& request) {
    JoinInputs in{request, 0};
    for (const std::filesystem::path& input : in.request.inputs) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(input, ec);
        if (!ec) {
            in.totalBytes += size;
        }
    }
    return in;
}

void Show(app::RunHost& page, JoinMessageId id, const std::filesystem::path& path) {
    const JoinMessage message = JoinMessageFor(id, app::PathText(path));
    page.ShowMessage(message.text, message.icon);
}

// The part of an input that goes into the joined file (mp3::JoinCopyRange):
// from its first frame, leaving out what comes before it (leading ID3v2 tags,
// a RIFF header) and an Info frame, which would claim its frame count for the
// whole joined file; up to the tags at its end, which decoders would stumble on
// in the middle of the joined stream.
struct InputExtent {
    std::uint64_t startBytes = 0;
    std::uint64_t endBytes = 0;
    std::uint64_t sizeBytes = 0;
    std::uint64_t firstFrameBytes = 0;  // its Info frame, when one was left out
};

std::optional<InputExtent> MeasureInput(File& input) {
    const std::optional<std::uint64_t> size = input.Size();
    if (!size) {
        return std::nullopt;
    }
    std::uint64_t firstFrame = 0;
    const std::optional<mp3::ByteRange> range = mp3::JoinCopyRange(input, &firstFrame);
    if (!range) {
        return std::nullopt;
    }
    return InputExtent{range->startBytes, range->endBytes, *size, firstFrame};
}

class JoinRun {
public:
    JoinRun(app::RunHost& page, JoinInputs in) : m_page(page), m_in(std::move(in)) {}

    RunOutcome Run() {
        const JoinRequest& request = m_in.request;
        const bool toFile = !request.options.toStandardOutput;
        for (const std::filesystem::path& input : request.inputs) {
            // Replacing the destination would take that input away before it is read.
            if (toFile && app::IsSameFile(request.destination, input)) {
                return Refuse(RunOutcome::Refused, JoinMessageId::DestinationIsInput, input);
            }
        }
        if (toFile && request.options.existing == app::OutputReplace::KeepExisting &&
            app::CheckOutputName(request.destination, app::OutputName::Given) ==
                app::OutputStatus::Exists) {
            m_page.ExplainFailure(request.destination,
                                  std::make_error_code(std::errc::file_exists));
            return Refuse(RunOutcome::Refused, JoinMessageId::DestinationExists,
                          request.destination);
        }
        // Every input is opened once before anything is written, so a typo, a
        // folder or a FIFO in the list costs the user nothing.
        for (const std::filesystem::path& input : request.inputs) {
            if (!File::OpenForReading(input)) {
                m_page.ExplainFailure(input, app::LastSystemError());
                return Refuse(RunOutcome::Failed, JoinMessageId::InputNotOpened, input);
            }
        }
        app::OutputCreation created =
            toFile ? app::OutputFile::Create(request.destination, app::OutputName::Given,
                                             request.options.existing)
                   : app::OutputFile::StandardOutput();
        if (created.status != app::OutputStatus::Ready) {
            // The page stays as it was and silent; the caller may say why.
            m_page.ExplainFailure(request.destination, created.error);
            m_page.WorkerDone();
            return RunOutcome::Failed;
        }
        m_destination = std::move(created.file);
        app::LockPage(m_page);
        m_page.SetCaption(app::kRunningCaption);

        for (std::size_t i = 0; i < request.inputs.size(); ++i) {
            if (app::CaptionIs(m_page, app::kStopCaption)) {
                return End(RunOutcome::Stopped, std::nullopt, {});
            }
            const std::filesystem::path& path = request.inputs[i];
            if (toFile && app::IsSameFile(request.destination, path)) {
                return End(RunOutcome::Failed, JoinMessageId::DestinationIsInput, path);
            }
            std::optional<File> input = File::OpenForReading(path);
            if (!input) {
                m_page.ExplainFailure(path, app::LastSystemError());
                return End(RunOutcome::Failed, JoinMessageId::InputNotOpened, path);
            }
            m_page.SetStatus(JoinStatusText(static_cast<int>(i + 1)));
            m_failure.reset();
            switch (CopyInput(*input, path)) {
            case app::PieceCopy::Copied:
                break;
            case app::PieceCopy::Stopped:
                return End(RunOutcome::Stopped, std::nullopt, {});
            case app::PieceCopy::Failed:
                m_page.ExplainFailure(path, m_failure.value_or(app::LastSystemError()));
                return End(RunOutcome::Failed, JoinMessageId::InputCopyFailed, path);
            }
        }
        return End(RunOutcome::Completed, JoinMessageId::Completed, {});
    }

private:
    // A refusal at intake: nothing was written and the page was never locked.
    RunOutcome Refuse(RunOutcome outcome, JoinMessageId id, const std::filesystem::path& path) {
        m_page.WorkerDone();
        Show(m_page, id, path);
        return outcome;
    }

    app::PieceCopy CopyInput(File& input, const std::filesystem::path& path) {
        const std::optional<InputExtent> extent = MeasureInput(input);
        if (!extent) {
            return app::PieceCopy::Failed;
        }
        std::uint64_t headBytes = 0;
        std::uint64_t fromBytes = extent->startBytes;
        if (m_in.request.options.gapless) {
            const bool first = !m_info.has_value();
            if (first) {
                m_info.emplace();
            } else {
                fromBytes = m_info->ContinuationStart(input, extent->firstFrameBytes, extent->startBytes,
                                                      extent->endBytes);
            }
            if (!m_info->BeginInput(input, extent->firstFrameBytes, fromBytes, extent->endBytes)) {
                return app::PieceCopy::Failed;
            }
            if (first) {
                // Rewritten with the totals before the joined file is put in place.
                const std::vector<std::uint8_t> head = m_info->Head();
                if (!m_destination->Stream().Write(head.data(), head.size())) {
                    return app::PieceCopy::Failed;
                }
                headBytes = head.size();
            }
        }
        // The frames are walked on a handle of their own while the input is
        // copied; the future waits for the walk on every way out of here.
        std::optional<File> walkHandle;
        std::future<std::optional<std::error_code>> walk;
        if (m_info) {
            walkHandle = File::OpenForReading(path);
            if (walkHandle) {
                walk = WalkAlongside(*walkHandle);
            }
            if (!walk.valid() && !m_info->WalkFrames(input)) {
                return app::PieceCopy::Failed;  // walked in its turn: no handle or no thread to be had
            }
        }
        // Fewer bytes than measured fail too: the input changed under the run.
        app::PieceCopy copied = app::CopyRangeInPieces(
            input, fromBytes, extent->endBytes, m_destination->Stream(),
            app::CopyUse::InputOfJoin, [&](std::uint64_t at) {
                m_page.ShowProgress(std::min(m_doneBytes + at, m_in.totalBytes), m_in.totalBytes);
                return !m_page.StopNow();
            });
        if (walk.valid()) {
            if (copied == app::PieceCopy::Failed) {
                m_failure = app::LastSystemError();  // before the wait can change it
            }
            const std::optional<std::error_code> walkError = walk.get();
            if (walkError && copied == app::PieceCopy::Copied) {
                m_failure = walkError;
                copied = app::PieceCopy::Failed;
            }
        }
        if (copied == app::PieceCopy::Copied) {
            m_keptBytes += headBytes + (extent->endBytes - fromBytes);
            if (m_info) {
                m_info->KeepInput();
            }
            m_doneBytes += extent->sizeBytes;
            m_page.ShowProgress(std::min(m_doneBytes, m_in.totalBytes), m_in.totalBytes);
        }
        return copied;
    }

    // The walk of the input begun last, on `handle`: its read error, if any.
    std::future<std::optional<std::error_code>> WalkAlongside(File& handle) {
        try {
            return std::async(std::launch::async, [this, &handle]() -> std::optional<std::error_code> {
                if (m_info->WalkFrames(handle)) {
                    return std::nullopt;
                }
                return app::LastSystemError();
            });
        } catch (const std::system_error&) {
            return {};
        }
    }

    // A stopped or failed join leaves the destination as it was before the run:
    // the joined stream is only ever put in its place whole.
    RunOutcome End(RunOutcome outcome, std::optional<JoinMessageId> message,
                   const std::filesystem::path& path) {
        m_page.SetCaption(kJoinIdleCaption);
        m_page.SetStatus(app::kRestStatus);
        if (outcome == RunOutcome::Completed && m_info && !WriteInfoFrame()) {
            m_page.ExplainFailure(m_destination->FinalPath(), app::LastSystemError());
            outcome = RunOutcome::Failed;
            message = JoinMessageId::DestinationNotWritten;
        }
        if (outcome == RunOutcome::Completed) {
            if (m_destination->Commit()) {
                m_page.FileWritten(m_in.request.destination, m_keptBytes);
            } else {
                m_page.ExplainFailure(m_destination->FinalPath(), m_destination->Error());
                outcome = RunOutcome::Failed;
                message = JoinMessageId::DestinationNotWritten;
            }
        } else {
            m_destination->Discard();
        }
        app::UnlockPage(m_page);
        m_page.WorkerDone();
        if (message) {
            Show(m_page, *message, *message == JoinMessageId::DestinationNotWritten
                                       ? m_in.request.destination
                                       : path);
        }
        return outcome;
    }

    // The joined file's Info frame, with the totals of every input, over the
    // placeholder at its start.
    bool WriteInfoFrame() {
        const std::vector<std::uint8_t> info = m_info->InfoFrame();
        File& stream = m_destination->Stream();
        return stream.Seek(0) && stream.Write(info.data(), info.size()) && stream.Seek(m_keptBytes);
    }

    app::RunHost& m_page;
    const JoinInputs m_in;
    std::optional<app::OutputFile> m_destination;
    std::uint64_t m_keptBytes = 0;  // written by the inputs copied whole
    std::uint64_t m_doneBytes = 0;  // of the inputs' sizes, for progress
    std::optional<JoinedInfoFrame> m_info;  // in a gapless join, once the first input is walked
    std::optional<std::error_code> m_failure;  // of the input's copy, when its walk ran alongside
};

}  // namespace

RunOutcome JoinWorker(const JoinRequest& request, app::RunHost& page) {
    return JoinRun(page, ReadInputs(request)).Run();
}

}  // namespace coupilo::join
