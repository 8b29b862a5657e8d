// The split page's two .cue buttons on the real window, with the choosers and
// messages through the scripted Dialogs.
#include <QLineEdit>
#include <QListWidget>
#include <memory>

#include "gui/window/main_window.h"
#include "gui/split/split_controls.h"
#include "gui/split/split_page.h"
#include "page_test_support.h"
#include "cuts/cue_sheet.h"
#include "support/mp3_builder.h"

using namespace coupilo;
using namespace coupilo::test;
using gui::SplitControl;

namespace {


// Drives the import and export of cue sheets on a real window: a test queues the chooser's answer,
// clicks the button, then checks the list, the names behind it, the recorded chooser calls and the
// warnings. The sheets are real files in the fixture's scratch folder. An answer must be queued
// before the click, because an empty queue counts as a cancelled chooser. Setup steps leave
// chooser records of their own, so tests that count calls clear them first.
const QString kCueFilter = QStringLiteral("Fichiers CUE (*.cue)");
// The warnings are compared character for character, including the spaces before the full stops.
const QString kNotASheet = QStringLiteral(
    "Ce fichier n'est pas un fichier .CUE, ou il ne contient aucune piste utilisable .");
const QString kCannotRead = QStringLiteral("Le fichier .CUE ne peut pas être lu .");
const QString kEmptyList = QStringLiteral(
    "La liste des durées est vide : ajoutez des durées avant d'exporter un fichier .CUE .");
const QString kCannotWrite = QStringLiteral(
    "Il y a eu une erreur pendant l'écriture du fichier .CUE .   réessayez à nouveau   ");
const QString kSameAsSource = QStringLiteral(
    "Le fichier .CUE ne peut pas remplacer le fichier source .  Choisissez un autre nom.");

// Only tracks under the source's FILE count: `Concert.MP3` matches Concert.mp3 despite the case,
// and the track of autre.mp3 is left out. Track 02 has no PERFORMER and takes the sheet's
// `Groupe`. The bytes C9 and E9 are É and é in a single-byte encoding, not UTF-8. INDEX counts 75
// frames a second, so 02:30:74 is 150 s plus 74/75 s (0.986), listed as 002:30.98.
const std::string kSheet =
    "PERFORMER \"Groupe\"\r\n"
    "FILE \"autre.mp3\" MP3\r\n"
    "  TRACK 01 AUDIO\r\n    TITLE \"Pas celle-ci\"\r\n    INDEX 01 00:00:00\r\n"
    "FILE \"Concert.MP3\" MP3\r\n"
    "  TRACK 02 AUDIO\r\n    TITLE \"Ouverture\"\r\n    INDEX 01 00:00:00\r\n"
    "  TRACK 03 AUDIO\r\n    TITLE \"\xC9t\xE9\"\r\n    PERFORMER \"Invit\xE9\"\r\n"
    "    INDEX 01 02:30:74\r\n";

QStringList Lines(const QWidget* page) { return ListLines(page, SplitControl::DurationList); }

// Reads the cut points themselves, since the list's text holds only times. A point with neither
// artist nor title gives " / ".
QStringList Names(gui::SplitPage* page) {
    QStringList names;
    for (const cuts::CutPoint& point : page->Durations().Lines()) {
        names << QString::fromStdString(point.artist + " / " + point.title);
    }
    return names;
}

}  // namespace

// QObject has to stay the first base for moc. QTest calls the init() and cleanup() slots around
// each data row, and these open and close the fixture's window.
class SplitPageCueTest : public QObject, private WindowFixture {
    Q_OBJECT

private:
    // Belongs to the window, so init() fetches it again for each new one.
    gui::SplitPage* m_page = nullptr;

    QString PathOf(const std::string& name) const {
        return QString::fromStdString((*m_scratch / name).string());
    }

    // Types into the field and ends with Return, which adds the time. The first time added to an
    // empty list brings 000:00.00 with it, so typing 1:00 gives two lines.
    void TypeTime(const QString& text) {
        auto* edit = Find<QLineEdit>(m_page, SplitControl::TimeEdit);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Writes an MP3 stream under `name` and picks it through the page's own button, which also
    // empties the duration list.
    QString ChooseSource(const std::string& name) {
        WriteFileBytes(*m_scratch / name, CbrStream(HeaderFields{}, 40));
        m_dialogs->openAnswers.enqueue(PathOf(name));
        Click(m_page, SplitControl::ChooseSource);
        return PathOf(name);
    }

    // The size is checked first, so that messages[0] exists when it is read. A failure marks the
    // test as failed but leaves only this helper; the caller runs on.
    void CheckOneWarning(const QString& text) {
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, text);
        QCOMPARE(m_dialogs->messages[0].icon, app::MessageIcon::Warning);
        QCOMPARE(m_dialogs->messages[0].owner, m_page);
    }

private slots:
    void init() {
        OpenWindow();
        m_page = m_window->Split();
    }

    void cleanup() { CloseWindow(); }

    void ImportReplacesTheListOrWarns_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("warning");
        // What the setup puts in the list. An import that is refused, fails or is cancelled must
        // keep it whole, with its times and its empty names.
        const QStringList before{"000:00.00", "001:00.00", "009:00.00"};
        const QStringList beforeNames{" / ", " / ", " / "};
        QTest::newRow("sheet for the source")
            << "sheet" << QStringList{"000:00.00", "002:30.98"}
            << QStringList{"Groupe / Ouverture", "Invité / Été"} << QString();
        QTest::newRow("not a sheet") << "garbage" << before << beforeNames << kNotASheet;
        QTest::newRow("no usable track") << "no start" << before << beforeNames << kNotASheet;
        QTest::newRow("cannot be read") << "missing" << before << beforeNames << kCannotRead;
        QTest::newRow("chooser cancelled") << "cancel" << before << beforeNames << QString();
    }

    void ImportReplacesTheListOrWarns() {
        QFETCH(QString, kind);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, names);
        QFETCH(QString, warning);
        ChooseSource("Concert.mp3");
        TypeTime(QStringLiteral("1:00"));
        TypeTime(QStringLiteral("9:00"));
        // Drops what choosing the source recorded, so that the counts below concern the import
        // alone.
        m_dialogs->messages.clear();
        m_dialogs->choosers.clear();

        std::string bytes;
        if (kind == "sheet") {
            bytes = kSheet;
        } else if (kind == "garbage") {
            bytes = "Ceci n'est pas une feuille.\n";
        } else if (kind == "no start") {
            // A track without INDEX has no start time, so this sheet ends in the same warning as a
            // text that is no sheet.
            bytes = "FILE \"Concert.mp3\" MP3\n  TRACK 01 AUDIO\n    TITLE \"Sans index\"\n";
        }
        // `missing` queues a path that was never written, which makes the reading fail; `cancel`
        // queues nothing, so the chooser returns an empty path.
        if (kind != "missing" && kind != "cancel") {
            WriteFileBytes(*m_scratch / "liste.cue", Bytes(bytes.begin(), bytes.end()));
        }
        if (kind != "cancel") {
            m_dialogs->openAnswers.enqueue(PathOf("liste.cue"));
        }
        Click(m_page, SplitControl::ImportCue);

        QCOMPARE(m_dialogs->choosers.size(), 1);
        QCOMPARE(m_dialogs->choosers[0].kind, QStringLiteral("open"));
        QCOMPARE(m_dialogs->choosers[0].filter, kCueFilter);
        QCOMPARE(m_dialogs->choosers[0].owner, m_page);
        QCOMPARE(Lines(m_page), lines);
        QCOMPARE(Names(m_page), names);
        if (warning.isEmpty()) {
            QVERIFY(m_dialogs->messages.isEmpty());
        } else {
            CheckOneWarning(warning);
        }
    }

    void ImportedSheetGivesTheTracksTheirAlbum() {
        ChooseSource("Concert.mp3");
        // TITLE and PERFORMER above the FILE line describe the album; the TITLE inside TRACK names
        // only that track.
        const std::string sheet = "PERFORMER \"Groupe\"\nTITLE \"En public\"\nFILE \"Concert.mp3\" MP3\n"
                                  "  TRACK 01 AUDIO\n    TITLE \"Ouverture\"\n    INDEX 01 00:00:00\n";
        WriteFileBytes(*m_scratch / "album.cue", Bytes(sheet.begin(), sheet.end()));
        m_dialogs->openAnswers.enqueue(PathOf("album.cue"));
        Click(m_page, SplitControl::ImportCue);
        split::SplitRequest request = m_page->BuildSplitRequest();
        QCOMPARE(request.options.albumTitle, std::string("En public"));
        QCOMPARE(request.options.albumArtist, std::string("Groupe"));
        // A new source empties the list, and the sheet's album goes with it.
        ChooseSource("Autre.mp3");
        request = m_page->BuildSplitRequest();
        QVERIFY(request.options.albumTitle.empty());
        QVERIFY(request.options.albumArtist.empty());
    }

    void ExportWritesTheSheetThatImportsBack() {
        ChooseSource("Concert.mp3");
        WriteFileBytes(*m_scratch / "liste.cue", Bytes(kSheet.begin(), kSheet.end()));
        m_dialogs->openAnswers.enqueue(PathOf("liste.cue"));
        Click(m_page, SplitControl::ImportCue);
        // Half a second is 37.5 frames of 1/75 s. Frame 37 would read back as 0.49 and frame 38 as
        // 0.50, so the list returns unchanged only if the export rounds up here.
        TypeTime(QStringLiteral("4:00.50"));
        const QStringList lines = Lines(m_page);
        const QStringList names = Names(m_page);
        QCOMPARE(lines, (QStringList{"000:00.00", "002:30.98", "004:00.50"}));

        m_dialogs->choosers.clear();
        m_dialogs->saveAnswers.enqueue(PathOf("sortie.cue"));
        Click(m_page, SplitControl::ExportCue);
        QCOMPARE(m_dialogs->choosers.size(), 1);
        const ChooserCall& call = m_dialogs->choosers[0];
        QCOMPARE(call.kind, QStringLiteral("save"));
        QCOMPARE(call.filter, kCueFilter);
        QCOMPARE(call.defaultSuffix, QStringLiteral("cue"));
        QCOMPARE(call.prompt, gui::OverwritePrompt::Yes);
        QCOMPARE(call.owner, m_page);
        QVERIFY(m_dialogs->messages.isEmpty());
        // The file must hold, byte for byte, what the exporter gives for the page's cut points and
        // the source's bare file name, without its folder.
        const std::string expected =
            cuts::ExportCueSheet(m_page->Durations().Lines(), "Concert.mp3").text;
        QCOMPARE(ReadFileBytes(*m_scratch / "sortie.cue"), Bytes(expected.begin(), expected.end()));
        // Checked against a literal, because the comparison above takes its expected text from the
        // exporter itself.
        QVERIFY(expected.find("FILE \"Concert.mp3\" MP3\r\n") != std::string::npos);

        // Emptied, then imported again from what was written: the same list.
        m_page->ClearDurationList();
        m_dialogs->openAnswers.enqueue(PathOf("sortie.cue"));
        Click(m_page, SplitControl::ImportCue);
        QCOMPARE(Lines(m_page), lines);
        QCOMPARE(Names(m_page), names);
    }

    void ExportWithNoSourceNamesTheSheetsOwnMp3() {
        // No source is chosen, so the FILE line takes its name from the sheet. Only the last
        // suffix changes: album.live.cue gives album.live.mp3.
        TypeTime(QStringLiteral("2:00"));
        m_dialogs->saveAnswers.enqueue(PathOf("album.live.cue"));
        Click(m_page, SplitControl::ExportCue);
        QVERIFY(m_dialogs->messages.isEmpty());
        const Bytes written = ReadFileBytes(*m_scratch / "album.live.cue");
        const std::string text(written.begin(), written.end());
        QVERIFY2(text.find("FILE \"album.live.mp3\" MP3\r\n") != std::string::npos, text.c_str());
    }

    void ExportRefusalsAndFailuresWarn_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("asked");  // whether the save chooser was shown
        // An empty list is refused before the chooser opens; the other rows depend on the
        // chooser's answer.
        QTest::newRow("empty list") << "empty" << kEmptyList << false;
        QTest::newRow("folder missing") << "missing folder" << kCannotWrite << true;
        QTest::newRow("the source itself") << "source" << kSameAsSource << true;
        QTest::newRow("chooser cancelled") << "cancel" << QString() << true;
    }

    void ExportRefusalsAndFailuresWarn() {
        QFETCH(QString, kind);
        QFETCH(QString, warning);
        QFETCH(bool, asked);
        const QString source = ChooseSource("Concert.mp3");
        // Kept to show at the end that the MP3 is untouched, above all when it is itself picked as
        // the target.
        const Bytes sourceBytes = ReadFileBytes(*m_scratch / "Concert.mp3");
        if (kind != "empty") {
            TypeTime(QStringLiteral("1:00"));
        }
        m_dialogs->messages.clear();
        m_dialogs->choosers.clear();
        if (kind == "missing folder") {
            // Nothing creates the folder `absent`, so the sheet cannot be written there.
            m_dialogs->saveAnswers.enqueue(PathOf("absent/sortie.cue"));
        } else if (kind == "source") {
            m_dialogs->saveAnswers.enqueue(source);
        }
        Click(m_page, SplitControl::ExportCue);

        QCOMPARE(m_dialogs->choosers.size(), asked ? 1 : 0);
        if (warning.isEmpty()) {
            QVERIFY(m_dialogs->messages.isEmpty());
        } else {
            CheckOneWarning(warning);
        }
        QCOMPARE(ReadFileBytes(*m_scratch / "Concert.mp3"), sourceBytes);
        // An export that is refused, fails or is cancelled leaves the list as it was. In the empty
        // case nothing was typed, so there is no 000:00.00 line either.
        const QStringList lines = kind == "empty" ? QStringList() : QStringList{"000:00.00", "001:00.00"};
        QCOMPARE(Lines(m_page), lines);
    }
};

// The generated main() is enough here: the fixture's player is a fake, so no bus has to be started
// first.
QTEST_MAIN(SplitPageCueTest)
#include "split_page_cue_test.moc"
