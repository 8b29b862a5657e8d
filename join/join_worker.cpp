#include "join/join_worker.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/file.h"
#include "app/path_text.h"
#include "join/join_messages.h"
#include "join/joined_info_frame.h"
#include "mp3/header_search.h"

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
        for (const std::filesystem::path& input : m_in.request.inputs) {
            // Creating the destination would empty that input before it is read.
            if (app::IsSameFile(m_in.request.destination, input)) {
                m_page.WorkerDone();
                Show(m_page, JoinMessageId::DestinationIsInput, input);
                return RunOutcome::Refused;
            }
        }
        std::optional<File> created = File::Create(m_in.request.destination);
        if (!created) {
            m_page.WorkerDone();  // the page stays as it was; the caller may say why
            return RunOutcome::Failed;
        }
        m_destination = std::move(*created);
        app::LockPage(m_page);
        m_page.SetCaption(app::kRunningCaption);

        for (std::size_t i = 0; i < m_in.request.inputs.size(); ++i) {
            if (app::CaptionIs(m_page, app::kStopCaption)) {
                return End(RunOutcome::Stopped, std::nullopt, {});
            }
            const std::filesystem::path& path = m_in.request.inputs[i];
            if (app::IsSameFile(m_in.request.destination, path)) {
                return End(RunOutcome::Failed, JoinMessageId::DestinationIsInput, path);
            }
            std::optional<File> input = File::OpenForReading(path);
            if (!input) {
                return End(RunOutcome::Failed, JoinMessageId::InputNotOpened, path);
            }
            m_page.SetStatus(JoinStatusText(static_cast<int>(i + 1)));
            if (!CopyInput(*input)) {
                return End(RunOutcome::Failed, JoinMessageId::InputCopyFailed, path);
            }
        }
        return End(RunOutcome::Completed, JoinMessageId::Completed, {});
    }

private:
    bool CopyInput(File& input) {
        const std::optional<InputExtent> extent = MeasureInput(input);
        if (!extent) {
            return false;
        }
        std::uint64_t headBytes = 0;
        if (m_in.request.options.gapless) {
            const bool first = !m_info.has_value();
            if (first) {
                m_info.emplace();
            }
            if (!m_info->WalkInput(input, extent->firstFrameBytes, extent->startBytes, extent->endBytes)) {
                return false;
            }
            if (first) {
                const std::vector<std::uint8_t> head = m_info->Head();
                if (!m_destination.Write(head.data(), head.size())) {
                    return false;
                }
                headBytes = head.size();  // kept with the first input only
            }
        }
        // Fewer bytes than measured fail too: the input changed under the run.
        const bool copied = app::CopyRangeInPieces(
            input, extent->startBytes, extent->endBytes, m_destination, app::CopyUse::InputOfJoin,
            [&](std::uint64_t at) {
                m_page.ShowProgress(std::min(m_doneBytes + at, m_in.totalBytes), m_in.totalBytes);
            });
        if (!copied) {
            return false;
        }
        m_keptBytes += headBytes + (extent->endBytes - extent->startBytes);
        m_doneBytes += extent->sizeBytes;
        if (m_info) {
            m_info->KeepInput();
        }
        m_page.ShowProgress(std::min(m_doneBytes, m_in.totalBytes), m_in.totalBytes);
        return true;
    }

    RunOutcome End(RunOutcome outcome, std::optional<JoinMessageId> message,
                   const std::filesystem::path& path) {
        m_page.SetCaption(kJoinIdleCaption);
        m_page.SetStatus(app::kRestStatus);
        if (outcome == RunOutcome::Failed) {
            // Leave the destination as a stop would: the whole inputs before the
            // failing one, without the part of it that was written. Cut through
            // the open handle, so no other file of that name can be cut.
            m_destination.Truncate(m_keptBytes);
        }
        // The Info frame at the start counts what the file now holds.
        if (m_info && m_info->HeadBytes() > 0 && m_keptBytes >= m_info->HeadBytes()) {
            const std::vector<std::uint8_t> info = m_info->InfoFrame();
            if (!m_destination.Seek(0) || !m_destination.Write(info.data(), info.size())) {
                outcome = RunOutcome::Failed;
                message = JoinMessageId::DestinationNotWritten;
            }
        }
        // A destination whose folder was taken away, or that was removed during
        // the run, took every write and is gone: that is no joined file.
        const bool inPlace = m_destination.IsAt(m_in.request.destination);
        const bool closed = m_destination.Close();
        if (outcome != RunOutcome::Failed && (!closed || !inPlace)) {
            outcome = RunOutcome::Failed;
            message = JoinMessageId::DestinationNotWritten;
        }
        if (outcome == RunOutcome::Completed) {
            m_page.FileWritten(m_in.request.destination, m_keptBytes);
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

    app::RunHost& m_page;
    const JoinInputs m_in;
    File m_destination;
    std::uint64_t m_keptBytes = 0;  // written by the inputs copied whole
    std::uint64_t m_doneBytes = 0;  // of the inputs' sizes, for progress
    std::optional<JoinedInfoFrame> m_info;  // in a gapless join, once the first input is walked
};

}  // namespace

RunOutcome JoinWorker(const JoinRequest& request, app::RunHost& page) {
    return JoinRun(page, ReadInputs(request)).Run();
}

}  // namespace coupilo::join
