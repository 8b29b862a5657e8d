/*
 * Checks a join's inputs one after another against the first and words the message for whatever it
 * finds. Each input is opened, described and compared; an unreadable file or one without Layer III
 * ends the check, while a differing format ends it or is only noted, depending on `allowMixed`.
 * The reports gathered on the way supply both the comparison and the format texts.
 */
#include "join/join_check.h"

#include <optional>
#include <utility>

#include "app/file.h"
#include "join/join_messages.h"

namespace coupilo::join {
namespace {

// The message of `id` with the input's path, then the first input's and both formats.
std::string Filled(JoinMessageId id, const std::string& path, const std::string& firstPath = {},
                   const std::string& format = {}, const std::string& firstFormat = {}) {
    std::string message = JoinMessageFor(id, path).text;
    const std::pair<const char*, const std::string*> fields[] = {
        {"%p", &firstPath}, {"%f", &format}, {"%g", &firstFormat}};
    // Each after the path, so a path holding "%f" is left as it is.
    std::size_t from = message.find(path) == std::string::npos ? 0 : message.find(path) + path.size();
    // The search only moves forward, so the text must hold the fields in this order after the
    // path; one that is absent is skipped.
    for (const auto& [key, value] : fields) {
        if (const std::size_t at = message.find(key, from); at != std::string::npos) {
            message.replace(at, 2, *value);
            // Steps over the inserted value, so a first path such as "a%f.mp3" keeps its "%f".
            from = at + value->size();
        }
    }
    return message;
}

// Bit rate plays no part: 128 and 320 kbit/s inputs match if version, sampling rate and channel
// count agree, but 44100 Hz against 48000 Hz does not.
bool SameFormat(mp3::FrameHeader a, mp3::FrameHeader b) {
    return mp3::VersionOf(a) == mp3::VersionOf(b) &&
           mp3::SamplingRateHzOf(a) == mp3::SamplingRateHzOf(b) &&
           mp3::ChannelCountOf(a) == mp3::ChannelCountOf(b);
}

}  // namespace

std::string FormatText(const mp3::StreamReport& report) {
    const mp3::FrameHeader w = report.audioHeader;
    return std::string("MPEG-") + mp3::MpegVersionNameOf(w) + " Layer III, " +
           std::to_string(mp3::SamplingRateHzOf(w)) + " Hz, " +
           (mp3::ChannelCountOf(w) == 1 ? "mono" : "stéréo");
}

FormatCheck CheckJoinFormats(const std::vector<std::filesystem::path>& inputs, bool allowMixed) {
    FormatCheck check;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string path = inputs[i].string();
        std::optional<app::File> file = app::File::OpenForReading(inputs[i]);
        // Set before the first possible return, so every failure below names the current input.
        check.input = i;
        if (!file) {
            check.status = FormatCheckStatus::CannotRead;
            check.message = Filled(JoinMessageId::InputNotReadable, path);
            return check;
        }
        // The format is the first audio frame's: no need to walk every frame.
        check.reports.push_back(mp3::DescribeStream(*file, false));
        const mp3::StreamReport& report = check.reports.back();
        switch (report.status) {
        case mp3::StreamReportStatus::ReadError:
            check.status = FormatCheckStatus::CannotRead;
            check.message = Filled(JoinMessageId::InputNotReadable, path);
            return check;
        case mp3::StreamReportStatus::NoLayerIII:
            check.status = FormatCheckStatus::NoLayerIII;
            check.message = Filled(JoinMessageId::InputNotMp3, path);
            return check;
        case mp3::StreamReportStatus::Described:
            break;
        }
        // Taken after the push_back, which may move the reports. Input 0 is compared with itself
        // and so passes.
        const mp3::StreamReport& first = check.reports.front();
        if (!SameFormat(report.audioHeader, first.audioHeader)) {
            std::string message = Filled(JoinMessageId::FormatMismatch, path, inputs.front().string(),
                                         FormatText(report), FormatText(first));
            if (!allowMixed) {
                check.status = FormatCheckStatus::Mismatch;
                check.message = std::move(message);
                return check;
            }
            // Keeps the earliest difference only: with 44100, 48000 and 32000 Hz, `mixedInput`
            // stays 1.
            if (!check.mixedInput) {
                check.mixedInput = i;
                check.mixedMessage = std::move(message);
            }
        }
    }
    check.status = FormatCheckStatus::Compatible;
    // Clears the loop's last index; an empty list also ends here, Compatible and without reports.
    check.input = 0;
    return check;
}

}  // namespace coupilo::join
