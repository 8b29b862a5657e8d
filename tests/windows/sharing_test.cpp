// Windows' own sharing: a file that another program holds open without sharing
// it cannot be opened here, and every run ends as for a file that cannot be
// opened, with that file left as it was.
#include "app/win32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/path_text.h"
#include "app/property_list.h"
#include "join/join_messages.h"
#include "join/join_worker.h"
#include "mp3/stream_analysis.h"
#include "split/path_template.h"
#include "split/split_messages.h"
#include "split/split_worker.h"
#include "support/fake_page.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::test {
namespace {

namespace fs = std::filesystem;

// The file as another program opens it: reading and writing, sharing nothing.
class HeldElsewhere {
public:
    // The share mode 0 makes any later open for reading, writing or deleting fail until this
    // handle is closed. OPEN_EXISTING requires the file to be there already and leaves its content
    // alone.
    explicit HeldElsewhere(const fs::path& path)
        : m_handle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldElsewhere() {
        if (m_handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_handle);
        }
    }
    // A copy would close the same handle a second time.
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;
    bool Held() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

// Which file of the run is held: the first two values lead to a split, the last two to a join.
enum class Held { SplitSource, ExistingTrack, JoinInput, JoinDestination };

struct SharingCase {
    const char* name;
    Held held;
};
// GoogleTest finds this by argument type and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const SharingCase& c, std::ostream* out) { *out << c.name; }

// Every case starts from the same four files, whichever one it holds. chanson.mp3 serves both as
// the split's source and as the first input of the join.
class HeldFileTest : public ::testing::TestWithParam<SharingCase> {
protected:
    HeldFileTest() {
        Bytes source = CbrStream(HeaderFields{}, 200);  // 128 kbps, 5.2 s
        Append(source, Id3v1TagBytes());
        WriteFileBytes(dir / "chanson.mp3", source);
        WriteFileBytes(dir / "b.mp3", CbrStream(HeaderFields{}, 20));
        // The split's first track takes this name, so holding the file blocks the run at its first
        // output.
        WriteFileBytes(dir / "chanson - 01.mp3", Bytes(10, 'x'));  // a track of an earlier run
        WriteFileBytes(dir / "joint.mp3", Bytes(10, 'y'));         // a join of an earlier run
    }
    ScratchDir dir;
};

TEST_P(HeldFileTest, RunEndsAsForAFileThatCannotBeOpenedAndLeavesItAsItWas) {
    const Held held = GetParam().held;
    const fs::path heldPath = held == Held::SplitSource    ? dir / "chanson.mp3"
                              : held == Held::ExistingTrack ? dir / "chanson - 01.mp3"
                              : held == Held::JoinInput     ? dir / "b.mp3"
                                                            : dir / "joint.mp3";
    // Read before the file is held, since this process could not open it afterwards either.
    const Bytes before = ReadFileBytes(heldPath);
    app::PropertyList* list = app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
    // The split request needs the stream facts of an accepted source, so this analysis must come
    // before the hold.
    const mp3::SourceReport report = mp3::CheckSource(dir / "chanson.mp3", list);
    ASSERT_TRUE(report.accepted);

    std::vector<ShownMessage> messages;
    // Starts as the outcome the test does not expect, so that only a worker's own result can
    // satisfy the check for Failed.
    app::RunOutcome outcome = app::RunOutcome::Completed;
    {
        HeldElsewhere other(heldPath);
        ASSERT_TRUE(other.Held());
        if (held == Held::SplitSource || held == Held::ExistingTrack) {
            split::SplitRequest request;
            request.source = dir / "chanson.mp3";
            request.stream = report.facts;
            request.nameTemplate = split::kDefaultNameTemplate;
            request.lines.resize(2);
            // Positions count hundredths of a second. 2 s lies well inside the 5.2 s source, so
            // the request itself is valid and would give two tracks.
            request.lines[1].position = 200;  // 2 s
            FakePage page(split::kSplitIdleCaption);
            outcome = split::SplitWorker(request, page);
            messages = page.Messages();
            // The analysis of a source held elsewhere is refused without a word.
            const mp3::SourceReport again = mp3::CheckSource(dir / "chanson.mp3", list);
            // When the existing track is held instead, the source is still free and is accepted
            // again.
            EXPECT_EQ(again.accepted, held != Held::SplitSource);
            EXPECT_EQ(again.message.text, "");
        } else {
            join::JoinRequest request;
            request.destination = dir / "joint.mp3";
            request.inputs = {dir / "chanson.mp3", dir / "b.mp3"};
            FakePage page(join::kJoinIdleCaption);
            outcome = join::JoinWorker(request, page);
            messages = page.Messages();
        }
    }
    app::DestroyPropertyList(list);
    EXPECT_EQ(outcome, app::RunOutcome::Failed);
    std::vector<ShownMessage> expected;
    if (held == Held::SplitSource || held == Held::ExistingTrack) {
        // A split shows the same message whether its source or its track cannot be opened.
        const split::SplitMessage message = split::SplitMessageFor(split::SplitMessageId::CreationError);
        expected = {{message.text, message.icon}};
    } else {
        // The join is written under a hidden name, then cannot replace the held
        // destination: the destination could not be written.
        const join::JoinMessage message = join::JoinMessageFor(
            held == Held::JoinInput ? join::JoinMessageId::InputNotOpened
                                    : join::JoinMessageId::DestinationNotWritten,
            app::PathText(heldPath));
        expected = {{message.text, message.icon}};
    }
    // Comparing the whole list also proves that the run showed this one message and no other.
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(ReadFileBytes(heldPath), before);
    // Neither split case may go on to the second track after failing; for the joins this holds
    // trivially.
    EXPECT_FALSE(fs::exists(dir / "chanson - 02.mp3"));
}

// The last argument names each case after its `name`, which must therefore be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Windows, HeldFileTest,
    ::testing::Values(SharingCase{"SplitSource", Held::SplitSource},
                      SharingCase{"ExistingTrack", Held::ExistingTrack},
                      SharingCase{"JoinInput", Held::JoinInput},
                      SharingCase{"JoinDestination", Held::JoinDestination}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace coupilo::test
