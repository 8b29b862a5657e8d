// The silence search on the split page: its two buttons in the Options group,
// the search run on the real worker with the page's progress bar and stop, the
// question before the duration list is replaced, the list afterwards, and the
// settings dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>

#include "gui/split/split_controls.h"
#include "gui/split/split_page.h"
#include "page_test_support.h"
#include "cuts/cut_point.h"
#include "cuts/silence_detector.h"
#include "support/mp3_builder.h"
#include "support/silence_fixture.h"

using namespace coupilo;
using namespace coupilo::test;
using gui::SplitControl;

namespace {


const QString kStopped = QStringLiteral("La recherche des silences a été annulée.");
const QString kNoneFound =
    QStringLiteral("Aucun silence assez long n'a été trouvé : la liste des durées reste telle quelle .");
const QString kNoAudio =
    QStringLiteral("Le décodeur ne trouve aucun son dans ce fichier : il n'y a pas de silence à chercher .");
const QString kNoSource =
    QStringLiteral("Choisissez d'abord un fichier source : ses silences sont cherchés en le décodant .");
const QString kQuestion = QStringLiteral(
    "La recherche a trouvé 3 point(s) de coupe. Remplacer la liste des durées par ces points ?");

// The lines the engine's own search gives for `source`, zero entry first.
QStringList EngineLines(const std::filesystem::path& source, const cuts::SilenceParameters& parameters) {
    const cuts::SilenceSearch search = cuts::FindSilences(source, parameters, {});
    QStringList lines{QStringLiteral("000:00.00")};
    for (const cuts::SilenceCut& cut : search.result.cuts) {
        lines << QString::fromStdString(cuts::FormatCutTime(cuts::CutTime::At(cut.position)));
    }
    return lines;
}

}  // namespace

class SplitPageSilencesTest : public QObject, private WindowFixture {
    Q_OBJECT

private:
    gui::SplitPage* m_split = nullptr;
    QPushButton* m_detect = nullptr;
    QPushButton* m_settings = nullptr;
    std::filesystem::path m_fixture;
    std::filesystem::path m_padded;  // silence before and after the recording

    void ChooseSource(const std::filesystem::path& path) {
        m_split->ChooseSourceFile(QString::fromStdString(path.string()));
        QCOMPARE(gui::Control<QLineEdit>(m_split, SplitControl::SourceEdit)->text(), QString::fromStdString(path.string()));
    }

    void AddTimes(const QStringList& times) {
        for (const QString& time : times) {
            gui::Control<QLineEdit>(m_split, SplitControl::TimeEdit)->setText(time);
            m_split->AddTypedCutPoint();
        }
    }

    // Clicks "Détecter les silences" and waits for the run's end.
    app::RunOutcome Detect() {
        QSignalSpy finished(m_split, &gui::RunPage::RunFinished);
        QTest::mouseClick(m_detect, Qt::LeftButton);
        if (!finished.wait(30000) && finished.isEmpty()) {
            return app::RunOutcome::Failed;
        }
        QCoreApplication::processEvents();  // the queued replacement of the list
        return finished[0][0].value<app::RunOutcome>();
    }

    // Runs `edit` on the settings dialog once it is open, then presses `button`.
    void EditSettings(const std::function<void(QDialog&)>& edit, const char* button) {
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            QCOMPARE(dialog->objectName(), QStringLiteral("silenceSettingsDialog"));
            edit(*dialog);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        });
        QTest::mouseClick(m_settings, Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        static ScratchDir folder;
        const auto fixture = MakeSilenceFixture(folder.Path(), {});
        QVERIFY(fixture);
        m_fixture = fixture->path;
        const auto padded = MakeSilenceFixture(
            folder.Path(), {.name = "padded.mp3",
                            .segments = {{SegmentKind::Silence, 1.5}, {SegmentKind::Tone, 2.0},
                                         {SegmentKind::Silence, 1.0}, {SegmentKind::Tone, 1.5},
                                         {SegmentKind::Silence, 2.0}}});
        QVERIFY(padded);
        m_padded = padded->path;
    }

    void init() {
        OpenWindow();
        m_split = m_window->Split();
        m_detect = Find<QPushButton>(m_split, SplitControl::DetectSilences);
        m_settings = Find<QPushButton>(m_split, SplitControl::SilenceSettings);
    }

    void cleanup() { CloseWindow(); }

    // Both buttons stand inside the Options group, clear of every other control,
    // their texts whole.
    void ButtonsSitInTheOptionsGroup() {
        QCOMPARE(m_detect->text(), QStringLiteral("Détecter les silences"));
        QCOMPARE(m_settings->text(), QStringLiteral("Réglages…"));
        QGroupBox* options = nullptr;
        for (QGroupBox* group : m_split->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
            if (group->title() == QStringLiteral("Options")) {
                options = group;
            }
        }
        QVERIFY(options != nullptr);
        for (QPushButton* button : {m_detect, m_settings}) {
            QVERIFY(options->geometry().contains(button->geometry()));
            QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) < button->width());
            for (QWidget* other : m_split->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other == button || qobject_cast<QGroupBox*>(other) != nullptr || other->isHidden()) {
                    continue;
                }
                QVERIFY2(!other->geometry().intersects(button->geometry()), qPrintable(other->objectName()));
            }
        }
    }

    // From an empty list: the search runs on its own thread with the page locked
    // and its bar shown, and its cuts become the list without a question.
    void DetectionFillsAnEmptyList() {
        ChooseSource(m_fixture);
        QList<Seen> seen;
        connect(m_split, &gui::RunPage::StatusShown, this, [&] { seen.append(Look(m_split)); },
                Qt::SingleShotConnection);
        QList<int> progress;
        connect(m_split->ProgressBar(), &QProgressBar::valueChanged, this, [&](int value) { progress << value; });

        QCOMPARE(Detect(), app::RunOutcome::Completed);

        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].caption, QStringLiteral("Annulé"));
        QCOMPARE(seen[0].status, QStringLiteral(" Etat : Détection..."));
        QVERIFY(seen[0].progressShown);
        VerifyLocked(seen[0]);  // the two buttons too
        QVERIFY(!seen[0].enabled.value(SplitControl::DetectSilences, true) && !seen[0].enabled.value(SplitControl::SilenceSettings, true));
        VerifyAtRest(m_split, QStringLiteral("Créer pistes"));
        // The bar went up with the decoding, to the whole, and back to blank at rest.
        QVERIFY2(progress.size() >= 3, qPrintable(QString::number(progress.size())));
        QVERIFY(std::is_sorted(progress.begin(), progress.end() - 1));
        QCOMPARE(progress[progress.size() - 2], 1000);
        QCOMPARE(progress.back(), 0);
        QVERIFY(m_dialogs->questions.isEmpty());
        QVERIFY(m_dialogs->messages.isEmpty());
        const QStringList lines = ListLines(m_split, SplitControl::DurationList);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines, EngineLines(m_fixture, {}));
    }

    // A list of more than the zero entry is replaced only after "Oui"; the zero
    // entry alone is replaced without a question.
    void QuestionBeforeReplacingTheList_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("zero entry alone") << QStringList{"0:00"} << QList<bool>{} << false << true;
        QTest::newRow("answered Oui") << QStringList{"0:03", "0:07"} << QList<bool>{true} << true << true;
        QTest::newRow("answered Non") << QStringList{"0:03", "0:07"} << QList<bool>{false} << true << false;
    }

    void QuestionBeforeReplacingTheList() {
        QFETCH(QStringList, typed);
        QFETCH(QList<bool>, answers);
        QFETCH(bool, asked);
        QFETCH(bool, replaced);
        ChooseSource(m_fixture);
        AddTimes(typed);
        const QStringList before = ListLines(m_split, SplitControl::DurationList);
        for (bool answer : answers) {
            m_dialogs->questionAnswers.enqueue(answer);
        }

        QCOMPARE(Detect(), app::RunOutcome::Completed);

        QCOMPARE(m_dialogs->questions.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(m_dialogs->questions[0].text, kQuestion);
            QCOMPARE(m_dialogs->questions[0].owner, m_split);
        }
        QCOMPARE(ListLines(m_split, SplitControl::DurationList), replaced ? EngineLines(m_fixture, {}) : before);
    }

    // A click on the action button during the search stops it at its next
    // progress step: the list stays, the page is given back, the stop is told.
    void ActionButtonStopsTheSearch() {
        ChooseSource(m_fixture);
        AddTimes({"0:05"});
        QStringList captions;
        connect(m_split, &gui::RunPage::StatusShown, this, [&] {
            Click(m_split, SplitControl::Action);
            captions << Caption(m_split);
        }, Qt::SingleShotConnection);

        QCOMPARE(Detect(), app::RunOutcome::Stopped);

        QCOMPARE(captions, QStringList{"Stopper..."});
        VerifyAtRest(m_split, QStringLiteral("Créer pistes"));
        QCOMPARE(ListLines(m_split, SplitControl::DurationList), (QStringList{"000:00.00", "000:05.00"}));
        QVERIFY(m_dialogs->questions.isEmpty());
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, kStopped);
        QCOMPARE(m_dialogs->messages[0].icon, app::MessageIcon::Warning);
        QCOMPARE(m_dialogs->messages[0].owner, m_split);
    }

    // Sources the search cannot cut: the list stays as it was and the message says why.
    void SearchWithoutCutsKeepsTheList_data() {
        QTest::addColumn<int>("kind");  // 0 all silence, 1 no silence, 2 no audio
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("outcome");
        QTest::newRow("all silence") << 0 << kNoneFound << static_cast<int>(app::RunOutcome::Completed);
        QTest::newRow("no silence") << 1 << kNoneFound << static_cast<int>(app::RunOutcome::Completed);
        QTest::newRow("decoder refuses") << 2 << kNoAudio << static_cast<int>(app::RunOutcome::Refused);
    }

    void SearchWithoutCutsKeepsTheList() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(int, outcome);
        std::filesystem::path source = *m_scratch / "lone.mp3";
        if (kind == 2) {
            // A frame header the analysis accepts, and nothing a decoder can play.
            // One frame that ends the file: a stream, of no sound the decoder can find.
            Bytes lone = HeaderBytes(HeaderFields{});
            Append(lone, Bytes(*mp3::LayerIIIFrameBytes(HeaderWord(HeaderFields{})) - 4, 'a'));
            WriteFileBytes(source, lone);
        } else {
            const auto made = MakeSilenceFixture(
                m_scratch->Path(), {.name = "one.mp3",
                                    .segments = {{kind == 0 ? SegmentKind::Silence : SegmentKind::Tone, 2.0}}});
            QVERIFY(made);
            source = made->path;
        }
        ChooseSource(source);
        AddTimes({"0:01"});

        QCOMPARE(static_cast<int>(Detect()), outcome);

        QCOMPARE(ListLines(m_split, SplitControl::DurationList), (QStringList{"000:00.00", "000:01.00"}));
        QVERIFY(m_dialogs->questions.isEmpty());
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, message);
        VerifyAtRest(m_split, QStringLiteral("Créer pistes"));
    }

    void DetectionWithoutSourceIsRefused() {
        QSignalSpy finished(m_split, &gui::RunPage::RunFinished);
        QTest::mouseClick(m_detect, Qt::LeftButton);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, kNoSource);
        QCOMPARE(m_dialogs->messages[0].icon, app::MessageIcon::Warning);
        QVERIFY(!m_split->IsRunClaimed());
        QCOMPARE(finished.count(), 0);
    }

    // "Réglages…": the dialog shows the parameters in use; OK keeps the edited
    // ones for the next searches of the session, Annuler keeps the old ones.
    void SettingsDialogSetsTheNextSearch() {
        const cuts::SilenceParameters defaults = m_split->SilenceParameters();
        QCOMPARE(defaults.thresholdDb, -48.0);
        QCOMPARE(defaults.minLengthSeconds, 0.5);
        EditSettings(
            [](QDialog& dialog) {
                QCOMPARE(dialog.findChild<QDoubleSpinBox*>(QStringLiteral("thresholdBox"))->value(), -48.0);
                QCOMPARE(dialog.findChild<QSpinBox*>(QStringLiteral("maxCutsBox"))->text(), QStringLiteral("tous"));
                dialog.findChild<QDoubleSpinBox*>(QStringLiteral("thresholdBox"))->setValue(-70.0);
            },
            "cancelButton");
        QCOMPARE(m_split->SilenceParameters().thresholdDb, -48.0);

        EditSettings(
            [](QDialog& dialog) {
                dialog.findChild<QDoubleSpinBox*>(QStringLiteral("thresholdBox"))->setValue(-30.0);
                dialog.findChild<QDoubleSpinBox*>(QStringLiteral("minLengthBox"))->setValue(0.25);
                dialog.findChild<QSpinBox*>(QStringLiteral("maxCutsBox"))->setValue(2);
                dialog.findChild<QComboBox*>(QStringLiteral("cutPlaceBox"))->setCurrentIndex(1);
            },
            "okButton");
        cuts::SilenceParameters chosen;
        chosen.thresholdDb = -30.0;
        chosen.minLengthSeconds = 0.25;
        chosen.maxCuts = 2;
        chosen.place = cuts::CutPlace::Start;
        QCOMPARE(m_split->SilenceParameters().thresholdDb, chosen.thresholdDb);
        QCOMPARE(m_split->SilenceParameters().minLengthSeconds, chosen.minLengthSeconds);
        QCOMPARE(m_split->SilenceParameters().maxCuts, chosen.maxCuts);
        QVERIFY(m_split->SilenceParameters().place == chosen.place);

        ChooseSource(m_fixture);
        QCOMPARE(Detect(), app::RunOutcome::Completed);
        QCOMPARE(ListLines(m_split, SplitControl::DurationList), EngineLines(m_fixture, chosen));
        QCOMPARE(ListLines(m_split, SplitControl::DurationList).size(), 3);

        // The dialog opens again on what was chosen.
        EditSettings(
            [](QDialog& dialog) {
                QCOMPARE(dialog.findChild<QDoubleSpinBox*>(QStringLiteral("thresholdBox"))->value(), -30.0);
                QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("cutPlaceBox"))->currentText(),
                         QStringLiteral("au début"));
            },
            "cancelButton");
    }

    // With "Laisser de côté…" checked the search also cuts where the audio
    // begins and ends, and the split then leaves out the silence outside, for
    // as long as the box stays checked and the source stays chosen.
    void TrimLeavesOutTheSilenceAtEachEnd() {
        QVERIFY(!m_split->SilenceParameters().trim);
        ChooseSource(m_padded);
        QCOMPARE(Detect(), app::RunOutcome::Completed);
        QCOMPARE(ListLines(m_split, SplitControl::DurationList).size(), 2);  // the inner silence only
        QCOMPARE(m_split->BuildSplitRequest().options.keepFromPosition, 0);
        QVERIFY(!m_split->BuildSplitRequest().options.keepUntilPosition);

        const auto setTrim = [this](bool checked) {
            EditSettings(
                [checked](QDialog& dialog) {
                    auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("trimBox"));
                    QVERIFY(box != nullptr);
                    QCOMPARE(box->text(), QStringLiteral("Laisser de côté le silence du début et de la fin"));
                    box->setChecked(checked);
                },
                "okButton");
        };
        setTrim(true);
        QVERIFY(m_split->SilenceParameters().trim);
        m_dialogs->questionAnswers.enqueue(true);
        QCOMPARE(Detect(), app::RunOutcome::Completed);
        cuts::SilenceParameters trim;
        trim.trim = true;
        const cuts::SilenceResult found = cuts::FindSilences(m_padded, trim, {}).result;
        QVERIFY(found.audioStartPosition && found.audioEndPosition);
        QCOMPARE(ListLines(m_split, SplitControl::DurationList), EngineLines(m_padded, trim));
        QCOMPARE(ListLines(m_split, SplitControl::DurationList).size(), 4);
        QCOMPARE(m_split->BuildSplitRequest().options.keepFromPosition, *found.audioStartPosition);
        QCOMPARE(m_split->BuildSplitRequest().options.keepUntilPosition, found.audioEndPosition);

        // Unchecked, the split writes every track again; checked, it leaves out again.
        setTrim(false);
        QCOMPARE(m_split->BuildSplitRequest().options.keepFromPosition, 0);
        QVERIFY(!m_split->BuildSplitRequest().options.keepUntilPosition);
        setTrim(true);
        QCOMPARE(m_split->BuildSplitRequest().options.keepFromPosition, *found.audioStartPosition);

        // A source chosen again has its ends found anew.
        ChooseSource(m_padded);
        QCOMPARE(m_split->BuildSplitRequest().options.keepFromPosition, 0);
        QVERIFY(!m_split->BuildSplitRequest().options.keepUntilPosition);
    }
};

QTEST_MAIN(SplitPageSilencesTest)
#include "split_page_silences_test.moc"
