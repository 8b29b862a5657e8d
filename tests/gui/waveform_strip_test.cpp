// The waveform strip below the split page: its levels read as a source is
// chosen, a marker per line of the duration list, the silences of a search, a
// click that places the cursor and a double-click that adds its time.
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>

#include "gui/split/split_controls.h"
#include "gui/split/split_page.h"
#include "gui/split/waveform_strip.h"
#include "page_test_support.h"
#include "cuts/cut_point.h"
#include "support/mp3_builder.h"
#include "support/silence_fixture.h"

using namespace coupilo;
using namespace coupilo::test;
using gui::SplitControl;

namespace {

QString TimeText(std::int32_t position) {
    return QString::fromStdString(cuts::FormatCutTime(cuts::CutTime::At(position)));
}

}  // namespace

class WaveformStripTest : public QObject, private WindowFixture {
    Q_OBJECT

private:
    gui::SplitPage* m_split = nullptr;
    gui::WaveformStrip* m_strip = nullptr;
    std::filesystem::path m_toneSilenceTone;  // 2 s each
    std::filesystem::path m_tone;             // 3 s

    void ChooseSource(const std::filesystem::path& path) {
        m_split->ChooseSourceFile(QString::fromStdString(path.string()));
        QCOMPARE(Find<QLineEdit>(m_split, SplitControl::SourceEdit)->text(), QString::fromStdString(path.string()));
    }

    // Chooses `path` and waits for its levels.
    void ChooseSourceAndRead(const std::filesystem::path& path) {
        QSignalSpy read(m_strip, &gui::WaveformStrip::LevelsRead);
        ChooseSource(path);
        QVERIFY(read.wait(30000) || !read.isEmpty());
        QVERIFY(!m_strip->IsReading());
    }

    void TypeTime(const QString& text) {
        auto* edit = Find<QLineEdit>(m_split, SplitControl::TimeEdit);
        edit->setText(text);
        m_split->AddTypedCutPoint();
    }

    QStringList Lines() const { return ListLines(m_split, SplitControl::DurationList); }

private slots:
    void initTestCase() {
        OpenWindow();
        m_split = m_window->Split();
        m_strip = m_split->Waveform();
        const auto three = MakeSilenceFixture(
            m_scratch->Path(), {.name = "three.mp3",
                                .segments = {{SegmentKind::Tone, 2.0},
                                             {SegmentKind::Silence, 2.0},
                                             {SegmentKind::Tone, 2.0}}});
        const auto tone = MakeSilenceFixture(
            m_scratch->Path(), {.name = "tone.mp3", .segments = {{SegmentKind::Tone, 3.0}}});
        QVERIFY(three && tone);
        m_toneSilenceTone = three->path;
        m_tone = tone->path;
    }
    void cleanupTestCase() { CloseWindow(); }

    void init() {
        if (!COUPILO_HAS_DECODER) {
            QSKIP("this build has no decoder");
        }
        Find<QCheckBox>(m_split, SplitControl::WaveformBox)->setChecked(true);
    }

    // The levels of the chosen source, drawn where the audio is: the tone's
    // columns reach well out from the middle line, the silence's stay on it.
    void LevelsOfTheSourceAreDrawnWhereTheyAre() {
        ChooseSourceAndRead(m_toneSilenceTone);
        QVERIFY(m_strip->isVisible());
        QVERIFY(m_strip->BlockLevels().size() >= 600 && m_strip->BlockLevels().size() <= 610);
        QCOMPARE(m_strip->DurationPositions(), static_cast<std::int32_t>(m_strip->BlockLevels().size()));
        const QImage picture = m_strip->grab().toImage();
        const int quarter = picture.height() / 4;  // halfway between the middle line and the top
        const QColor background = picture.pixelColor(m_strip->ColumnOf(300), quarter);
        QVERIFY(picture.pixelColor(m_strip->ColumnOf(100), quarter) != background);
        QVERIFY(picture.pixelColor(m_strip->ColumnOf(500), quarter) != background);
        QCOMPARE(picture.pixelColor(m_strip->ColumnOf(250), quarter), background);
    }

    // A new source stops the read of the one before: the levels are the new one's.
    void ANewSourceReplacesTheRead() {
        ChooseSource(m_toneSilenceTone);
        QVERIFY(m_strip->IsReading());
        ChooseSourceAndRead(m_tone);
        QTest::qWait(100);  // anything the first read still posted would land now
        QVERIFY(m_strip->BlockLevels().size() >= 300 && m_strip->BlockLevels().size() <= 310);

        // The box hides the strip and forgets the levels; ticked again, it reads them anew.
        auto* box = Find<QCheckBox>(m_split, SplitControl::WaveformBox);
        QCOMPARE(box->text(), QStringLiteral("Forme d'onde"));
        box->setChecked(false);
        QVERIFY(!m_strip->isVisible());
        QVERIFY(!m_strip->IsReading());
        QVERIFY(m_strip->BlockLevels().empty());
        QSignalSpy read(m_strip, &gui::WaveformStrip::LevelsRead);
        box->setChecked(true);
        QVERIFY(read.wait(30000) || !read.isEmpty());
        QVERIFY(m_strip->BlockLevels().size() >= 300);
    }

    // A source that changes once chosen: the strip shows what it could read and
    // says how the read ended.
    void ASourceThatChangesShowsWhatWasRead() {
        const std::filesystem::path copy = m_scratch->Path() / "changing.mp3";
        std::filesystem::copy_file(m_toneSilenceTone, copy, std::filesystem::copy_options::overwrite_existing);
        ChooseSourceAndRead(copy);
        QCOMPARE(m_strip->ReadStatus(), std::optional(cuts::SilenceSearchStatus::Found));
        auto* box = Find<QCheckBox>(m_split, SplitControl::WaveformBox);
        auto reread = [&] {
            QSignalSpy read(m_strip, &gui::WaveformStrip::LevelsRead);
            box->setChecked(false);
            box->setChecked(true);
            QVERIFY(read.wait(30000) || !read.isEmpty());
        };
        // Cut to half: the half there is, and the strip scaled to it.
        std::filesystem::resize_file(copy, std::filesystem::file_size(copy) / 2);
        reread();
        QCOMPARE(m_strip->ReadStatus(), std::optional(cuts::SilenceSearchStatus::Found));
        QVERIFY(m_strip->BlockLevels().size() >= 290 && m_strip->BlockLevels().size() <= 310);
        QCOMPARE(m_strip->DurationPositions(), static_cast<std::int32_t>(m_strip->BlockLevels().size()));
        // No MP3 at all any more: nothing read, said so, and the page goes on.
        WriteFileBytes(copy, Bytes(3000, 'a'));
        reread();
        QCOMPARE(m_strip->ReadStatus(), std::optional(cuts::SilenceSearchStatus::NotSplittable));
        QVERIFY(m_strip->BlockLevels().empty());
        QVERIFY(!m_strip->grab().isNull());
        TypeTime(QStringLiteral("0:01"));
        QCOMPARE(m_strip->CutPositions(), (std::vector<std::int32_t>{0, 100}));
    }

    // Each line of the list is a marker, whichever way the list changes.
    void MarkersFollowTheDurationList() {
        ChooseSourceAndRead(m_toneSilenceTone);
        QVERIFY(m_strip->CutPositions().empty());
        TypeTime(QStringLiteral("0:03.50"));
        TypeTime(QStringLiteral("0:01"));
        QCOMPARE(Lines(), (QStringList{QStringLiteral("000:00.00"), QStringLiteral("000:01.00"), QStringLiteral("000:03.50")}));
        QCOMPARE(m_strip->CutPositions(), (std::vector<std::int32_t>{0, 100, 350}));
        Find<QListWidget>(m_split, SplitControl::DurationList)->setCurrentRow(1);
        m_split->RemoveCutPoint();
        QCOMPARE(m_strip->CutPositions(), (std::vector<std::int32_t>{0, 350}));
        m_split->ClearDurationList();
        QVERIFY(m_strip->CutPositions().empty());
        TypeTime(QStringLiteral("0:02"));
        QCOMPARE(m_strip->CutPositions(), (std::vector<std::int32_t>{0, 200}));
        // A new source clears the list, and its markers.
        ChooseSourceAndRead(m_tone);
        QVERIFY(m_strip->CutPositions().empty());
    }

    // A click places the cursor; a double-click adds its time exactly as typing
    // it and pressing "Ajouter durée" would, refusal included.
    void DoubleClickAddsTheCursorTime() {
        ChooseSourceAndRead(m_toneSilenceTone);
        const int x = m_strip->ColumnOf(300);
        QTest::mouseClick(m_strip, Qt::LeftButton, {}, QPoint(x, m_strip->height() / 2));
        QVERIFY(m_strip->CursorPosition());
        const std::int32_t position = *m_strip->CursorPosition();
        QCOMPARE(position, m_strip->PositionAt(x));
        QVERIFY(std::abs(position - 300) <= m_strip->DurationPositions() / m_strip->width() + 1);
        QVERIFY(Lines().isEmpty());  // a click alone adds nothing

        QTest::mouseDClick(m_strip, Qt::LeftButton, {}, QPoint(x, m_strip->height() / 2));
        QCOMPARE(Lines(), (QStringList{QStringLiteral("000:00.00"), TimeText(position)}));
        auto* edit = Find<QLineEdit>(m_split, SplitControl::TimeEdit);
        QVERIFY(edit->text().isEmpty());
        QCOMPARE(m_strip->CutPositions(), (std::vector<std::int32_t>{0, position}));

        // The same place again: refused as a typed time already listed is.
        QTest::mouseDClick(m_strip, Qt::LeftButton, {}, QPoint(x, m_strip->height() / 2));
        QCOMPARE(Lines().size(), 2);
        QCOMPARE(edit->text(), TimeText(position));
        QCOMPARE(edit->toolTip(), QStringLiteral("Cette durée est déjà dans la liste : ") + TimeText(position));
    }

    // "Détecter les silences" shades the silence it found.
    void SilencesOfTheSearchAreKept() {
        ChooseSourceAndRead(m_toneSilenceTone);
        QVERIFY(m_strip->Silences().empty());
        QSignalSpy finished(m_split, &gui::RunPage::RunFinished);
        m_split->DetectSilences();
        QVERIFY(finished.wait(30000) || !finished.isEmpty());
        QCOMPARE(m_strip->Silences().size(), std::size_t{1});
        const cuts::Silence silence = m_strip->Silences().front();
        QVERIFY(silence.startPosition >= 195 && silence.startPosition <= 210);
        QVERIFY(silence.endPosition >= 395 && silence.endPosition <= 410);
        QTRY_COMPARE(Lines().size(), 2);  // the search's cut replaced the list
        // Forgotten with the source.
        ChooseSourceAndRead(m_tone);
        QVERIFY(m_strip->Silences().empty());
    }
};

QTEST_MAIN(WaveformStripTest)
#include "waveform_strip_test.moc"
