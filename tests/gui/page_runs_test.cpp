// Splits and joins started from the pages' action buttons and run by the real
// workers on their own threads: the caption and status they show, the lock, the
// messages, the files they write, a stop asked with a second click, and a split
// and a join at once. A run is held where a test needs it by acting inside the
// page's StatusShown signal, which the worker waits for.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <QProgressBar>
#include <QSignalSpy>
#include <memory>

#include "gui/window/main_window.h"
#include "gui/join/join_controls.h"
#include "gui/join/join_page.h"
#include "gui/split/split_controls.h"
#include "gui/split/split_page.h"
#include "split/split_messages.h"
#include "page_test_support.h"
#include "support/mp3_builder.h"

using namespace coupilo;
using namespace coupilo::test;
using gui::JoinControl;
using gui::SplitControl;

namespace {

const QString kSplitDone = QStringLiteral("Création des pistes bien réalisées.   ");
const QString kSplitStopped = QStringLiteral("Création des pistes a été annulée.");
const QString kEmptyList =
    QStringLiteral("Avant de couper le MP3, Veillez bien à ajouter les durées dans la liste. ");
const QString kJoinDone = QStringLiteral("Pistes ont été correctement jointes .");

}  // namespace

class PageRunsTest : public QObject, private WindowFixture {
    Q_OBJECT

private:
    gui::SplitPage* m_split = nullptr;
    gui::JoinPage* m_join = nullptr;
    Bytes m_sourceAudio;

    // A 128 kbps source of about 5 seconds after an ID3v2 tag (so the first frame
    // is not at offset 0), with an ID3v1 tag, cut at 2 and 4 s.
    void PrepareSplit() {
        m_sourceAudio = CbrStream(HeaderFields{}, 200, true);
        Bytes bytes = Id3v2Tag(Filler(300));
        Append(bytes, m_sourceAudio);
        Append(bytes, Id3v1TagBytes("Song", "Band"));
        WriteFileBytes(*m_scratch / "concert.mp3", bytes);
        m_split->ChooseSourceFile(QString::fromStdString((*m_scratch / "concert.mp3").string()));
        QCOMPARE(gui::Control<QLineEdit>(m_split, SplitControl::SourceEdit)->text().isEmpty(), false);
        for (const char* time : {"0:02", "0:04"}) {
            gui::Control<QLineEdit>(m_split, SplitControl::TimeEdit)->setText(QString::fromLatin1(time));
            m_split->AddTypedCutPoint();
        }
        QCOMPARE(m_split->Durations().Count(), 3);
    }

    std::filesystem::path Track(int number) const {
        return *m_scratch / QStringLiteral("concert - %1.mp3").arg(number, 2, 10, QLatin1Char('0')).toStdString();
    }

    // Inputs of about 20000, 15000 and 9000 audio bytes; the first and last end in a tag.
    Bytes PrepareJoin(int inputs = 3) {
        Bytes expected;
        const std::size_t sizes[] = {20000, 15000, 9000, 5000};
        QStringList paths;
        for (int i = 0; i < inputs; ++i) {
            Bytes audio = CbrStream(HeaderFields{}, sizes[i] / 417);
            Append(expected, audio);
            if (i % 2 == 0) {
                Append(audio, Id3v1TagBytes());
            }
            const std::string name = "in" + std::to_string(i) + ".mp3";
            WriteFileBytes(*m_scratch / name, audio);
            paths << QString::fromStdString((*m_scratch / name).string());
        }
        m_join->AppendJoinFiles(paths);
        gui::Control<QLineEdit>(m_join, JoinControl::DestinationEdit)->setText(
            QString::fromStdString((*m_scratch / "joined.mp3").string()));
        return expected;
    }

private slots:
    void init() {
        OpenWindow();
        m_split = m_window->Split();
        m_join = m_window->Join();
    }

    void cleanup() { CloseWindow(); }

    void SplitRunsFromTheButton() {
        PrepareSplit();
        gui::Control<QWidget>(m_split, SplitControl::ImportCue)->setEnabled(false);  // enabled again after the run
        QList<Seen> seen;
        connect(m_split, &gui::RunPage::StatusShown, this, [&] { seen.append(Look(m_split)); });
        QSignalSpy finished(m_split, &gui::RunPage::RunFinished);

        Click(m_split, SplitControl::Action);
        QTRY_COMPARE(finished.count(), 1);

        QCOMPARE(finished[0][0].value<app::RunOutcome>(), app::RunOutcome::Completed);
        QCOMPARE(seen.size(), 4);  // one per track, then the rest status
        QCOMPARE(seen[0].caption, QStringLiteral("Annulé"));
        QCOMPARE(seen[0].status, QStringLiteral(" Etat : Création... [001]"));
        QCOMPARE(seen[2].status, QStringLiteral(" Etat : Création... [003]"));
        QVERIFY(seen[0].progressShown);
        VerifyLocked(seen[0]);
        VerifyAtRest(m_split, QStringLiteral("Créer pistes"));

        QCOMPARE(m_dialogs->messages.size(), 1);
        // No folder was chosen: the message says where the tracks went.
        QCOMPARE(m_dialogs->messages[0].text,
                 kSplitDone + QStringLiteral("\n\nLes pistes sont dans le dossier du fichier source : ") +
                     QString::fromStdString(m_scratch->Path().string()));
        QCOMPARE(m_dialogs->messages[0].icon, app::MessageIcon::Information);
        QCOMPARE(m_dialogs->messages[0].owner, m_split);

        // Three tracks that start on a frame header, each with the source's tag,
        // and together all of the source's audio.
        Bytes audio;
        for (int number = 1; number <= 3; ++number) {
            QVERIFY2(std::filesystem::exists(Track(number)), Track(number).c_str());
            const Bytes track = ReadFileBytes(Track(number));
            QVERIFY(track.size() > 128);
            QCOMPARE(track[0], std::uint8_t{0xFF});
            QVERIFY(std::equal(track.end() - 128, track.end(), Id3v1TagBytes("Song", "Band").begin()));
            audio.insert(audio.end(), track.begin(), track.end() - 128);
        }
        QVERIFY(!std::filesystem::exists(Track(4)));
        QVERIFY(audio == m_sourceAudio);
    }

    void SecondClickStopsTheSplit() {
        PrepareSplit();
        QStringList captions;
        connect(m_split, &gui::RunPage::StatusShown, this,
                [&] {
                    Click(m_split, SplitControl::Action);
                    captions << Caption(m_split);
                    Click(m_split, SplitControl::Action);
                    captions << Caption(m_split);
                },
                Qt::SingleShotConnection);
        QSignalSpy finished(m_split, &gui::RunPage::RunFinished);
        Click(m_split, SplitControl::Action);
        QTRY_COMPARE(finished.count(), 1);

        QCOMPARE(captions, (QStringList{"Stopper...", "Stopper..."}));
        QCOMPARE(finished[0][0].value<app::RunOutcome>(), app::RunOutcome::Stopped);
        VerifyAtRest(m_split, QStringLiteral("Créer pistes"));
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text,
                 kSplitStopped + QString::fromUtf8("\n\n1 piste entière est gardée dans : ") +
                     QString::fromStdString(m_scratch->Path().string()));
        QCOMPARE(m_dialogs->messages[0].icon, app::MessageIcon::Warning);
        QCOMPARE(m_dialogs->messages[0].owner, m_split);
        // The track being written when the stop came is finished; no other starts.
        QVERIFY(std::filesystem::exists(Track(1)));
        QVERIFY(!std::filesystem::exists(Track(2)));
    }

    // Tracks that would replace files already there are listed, the first five
    // and how many more, in a question before anything is written; Non writes
    // nothing and leaves the files as they were.
    void SplitAsksBeforeReplacingFiles_data() {
        QTest::addColumn<int>("existing");  // tracks 1.. already there; 0: seven tracks, all there
        QTest::addColumn<bool>("answer");
        QTest::newRow("one there, Non") << 1 << false;
        QTest::newRow("one there, Oui") << 1 << true;
        QTest::newRow("seven there, Non") << 0 << false;
        QTest::newRow("a link to nothing, Non") << -1 << false;
    }

    void SplitAsksBeforeReplacingFiles() {
        QFETCH(int, existing);
        QFETCH(bool, answer);
        PrepareSplit();
        const bool many = existing == 0;
        if (many) {
            // Seven tracks, every one of them there.
            for (const char* time : {"0:01", "0:03", "0:04.5", "0:05"}) {
                gui::Control<QLineEdit>(m_split, SplitControl::TimeEdit)->setText(QString::fromLatin1(time));
                m_split->AddTypedCutPoint();
            }
            QCOMPARE(m_split->Durations().Count(), 7);
            existing = 7;
        }
        const Bytes mine{'m', 'i', 'n', 'e'};
        QStringList listed;
        const bool link = existing < 0;
        if (link) {
            std::filesystem::create_symlink(*m_scratch / "nowhere.mp3", Track(1));
            listed << QString::fromStdString(Track(1).string());
            existing = 0;
        }
        for (int number = 1; number <= existing; ++number) {
            WriteFileBytes(Track(number), mine);
            listed << QString::fromStdString(Track(number).string());
        }
        if (many) {
            listed = listed.mid(0, 5);
            listed << QString::fromUtf8("… et 2 de plus");
        }
        m_dialogs->questionAnswers.enqueue(answer);
        QSignalSpy finished(m_split, &gui::RunPage::RunFinished);
        Click(m_split, SplitControl::Action);

        QCOMPARE(m_dialogs->questions.size(), 1);
        QCOMPARE(m_dialogs->questions[0].text,
                 QString::fromUtf8("Ces pistes existent déjà et seront remplacées :\n\n") + listed.join('\n') +
                     QStringLiteral("\n\nLes remplacer ?"));
        QCOMPARE(m_dialogs->questions[0].icon, app::MessageIcon::Warning);
        QCOMPARE(m_dialogs->questions[0].owner, m_split);
        if (!answer) {
            QCOMPARE(gui::RunningWorkers(), 0);
            QVERIFY(m_dialogs->messages.isEmpty());
            QCOMPARE(Caption(m_split), QStringLiteral("Créer pistes"));
            for (int number = 1; number <= existing; ++number) {
                QVERIFY(ReadFileBytes(Track(number)) == mine);
            }
            QVERIFY(!std::filesystem::exists(Track(existing + 1)));
            QVERIFY(!link || std::filesystem::is_symlink(Track(1)));
            return;
        }
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].value<app::RunOutcome>(), app::RunOutcome::Completed);
        QVERIFY(ReadFileBytes(Track(1)) != mine);
        QVERIFY(std::filesystem::exists(Track(3)));
    }

    // Times at or past the end of the source are named before the run, with
    // the tracks that will be written; on Oui the completion says it wrote
    // fewer tracks than listed.
    void SplitAsksAboutTimesPastTheEnd_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("Non") << false;
        QTest::newRow("Oui") << true;
    }

    void SplitAsksAboutTimesPastTheEnd() {
        QFETCH(bool, answer);
        PrepareSplit();
        for (const char* time : {"0:09", "1:00"}) {
            gui::Control<QLineEdit>(m_split, SplitControl::TimeEdit)->setText(QString::fromLatin1(time));
            m_split->AddTypedCutPoint();
        }
        m_dialogs->questionAnswers.enqueue(answer);
        QSignalSpy finished(m_split, &gui::RunPage::RunFinished);
        Click(m_split, SplitControl::Action);

        QCOMPARE(m_dialogs->questions.size(), 1);
        QCOMPARE(m_dialogs->questions[0].text,
                 QString::fromUtf8("Ces durées sont au-delà de la fin du fichier source (000:05.22) et ne "
                                   "donnent aucune piste :\n\n000:09.00\n001:00.00\n\n3 piste(s) seront créées "
                                   "au lieu de 5 .  Continuer ?"));
        QCOMPARE(m_dialogs->questions[0].icon, app::MessageIcon::Warning);
        if (!answer) {
            QCOMPARE(gui::RunningWorkers(), 0);
            QVERIFY(m_dialogs->messages.isEmpty());
            QVERIFY(!std::filesystem::exists(Track(1)));
            return;
        }
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].value<app::RunOutcome>(), app::RunOutcome::Completed);
        QVERIFY(std::filesystem::exists(Track(3)));
        QVERIFY(!std::filesystem::exists(Track(4)));
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text,
                 kSplitDone +
                     QString::fromUtf8("\n\n3 piste(s) créée(s) pour 5 durée(s) dans la liste : celles au-delà "
                                       "de la fin du fichier source n'en donnent pas .") +
                     QStringLiteral("\n\nLes pistes sont dans le dossier du fichier source : ") +
                     QString::fromStdString(m_scratch->Path().string()));
    }

    // With a folder chosen, the completion is the bare message, and a stop
    // names that folder.
    void SplitMessagesWithAFolderAndAnEarlyStop() {
        PrepareSplit();
        std::filesystem::create_directory(*m_scratch / "out");
        m_dialogs->folderAnswers.enqueue(QString::fromStdString((*m_scratch / "out").string()));
        Click(m_split, SplitControl::ChooseFolder);
        QSignalSpy finished(m_split, &gui::RunPage::RunFinished);
        Click(m_split, SplitControl::Action);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, kSplitDone);
        QVERIFY(std::filesystem::exists(*m_scratch / "out" / "concert - 03.mp3"));

        // Again, over the three tracks (Oui), stopped at the first: it is kept.
        m_dialogs->questionAnswers.enqueue(true);
        connect(m_split, &gui::RunPage::StatusShown, this, [&] { Click(m_split, SplitControl::Action); },
                Qt::SingleShotConnection);
        Click(m_split, SplitControl::Action);
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(finished[1][0].value<app::RunOutcome>(), app::RunOutcome::Stopped);
        QCOMPARE(m_dialogs->messages.size(), 2);
        QCOMPARE(m_dialogs->messages[1].text,
                 kSplitStopped + QString::fromUtf8("\n\n1 piste entière est gardée dans : ") +
                     QString::fromStdString((*m_scratch / "out").string()));
    }

    void RefusedSplitLeavesThePageAsItWas() {
        PrepareSplit();
        m_split->ClearDurationList();
        QSignalSpy finished(m_split, &gui::RunPage::RunFinished);
        Click(m_split, SplitControl::Action);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].value<app::RunOutcome>(), app::RunOutcome::Refused);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, kEmptyList);
        QCOMPARE(m_dialogs->messages[0].owner, m_split);
        QCOMPARE(Caption(m_split), QStringLiteral("Créer pistes"));
        QCOMPARE(m_split->StatusText()->text(), QStringLiteral("Etat: Vide"));
        for (bool enabled : EnabledStates(m_split)) {
            QVERIFY(enabled);
        }
    }

    // A template without %track% would give three tracks one name: the window
    // refuses the run before any track is written, naming it, and the user's
    // file of that name stays as it was.
    void SplitOfTracksOfOneNameIsRefusedBeforeAnyWrite() {
        PrepareSplit();
        gui::Control<QLineEdit>(m_split, SplitControl::TemplateEdit)->setText(QStringLiteral("piste"));
        const std::filesystem::path named = *m_scratch / "piste.mp3";
        const Bytes mine{'m', 'i', 'n', 'e'};
        WriteFileBytes(named, mine);
        QSignalSpy finished(m_split, &gui::RunPage::RunFinished);
        Click(m_split, SplitControl::Action);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].value<app::RunOutcome>(), app::RunOutcome::Refused);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text,
                 QString::fromStdString(
                     split::SplitMessageFor(split::SplitMessageId::DuplicateName, named.string()).text));
        QCOMPARE(m_dialogs->messages[0].icon, app::MessageIcon::Warning);
        QCOMPARE(m_dialogs->messages[0].owner, m_split);
        QVERIFY(ReadFileBytes(named) == mine);
        QVERIFY(!std::filesystem::exists(Track(1)));
        QCOMPARE(Caption(m_split), QStringLiteral("Créer pistes"));
    }

    // The run works on what the page held at the click: changes made before the
    // worker has locked the page do not reach it, and a click in that interval
    // starts no second worker.
    void StartingSplitKeepsItsInputs() {
        PrepareSplit();
        QSignalSpy finished(m_split, &gui::RunPage::RunFinished);
        Click(m_split, SplitControl::Action);
        Click(m_split, SplitControl::Action);  // before the worker has shown anything
        QCOMPARE(gui::RunningWorkers(), 1);
        gui::Control<QLineEdit>(m_split, SplitControl::TemplateEdit)->setText(QStringLiteral("autre %track%"));
        m_split->ClearDurationList();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].value<app::RunOutcome>(), app::RunOutcome::Completed);
        QVERIFY(std::filesystem::exists(Track(3)));
        QVERIFY(!std::filesystem::exists(*m_scratch / "autre 01.mp3"));
    }

    // During a run the list and the source stay as they were: a player's late
    // answer and a dropped file are not taken.
    void RunningSplitTakesNoGrabNorDrop() {
        PrepareSplit();
        WriteFileBytes(*m_scratch / "other.mp3", CbrStream(HeaderFields{}, 40));
        const QString source = gui::Control<QLineEdit>(m_split, SplitControl::SourceEdit)->text();
        bool dropAccepted = true;
        connect(m_split, &gui::RunPage::StatusShown, this,
                [&] {
                    m_player->Answer(30000);
                    QMimeData data;
                    data.setUrls({QUrl::fromLocalFile(
                        QString::fromStdString((*m_scratch / "other.mp3").string()))});
                    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton,
                                          Qt::NoModifier);
                    QApplication::sendEvent(m_split, &enter);
                    dropAccepted = enter.isAccepted();
                    QDropEvent drop(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(m_split, &drop);
                },
                Qt::SingleShotConnection);
        QSignalSpy finished(m_split, &gui::RunPage::RunFinished);
        Click(m_split, SplitControl::Action);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!dropAccepted);
        QCOMPARE(m_split->Durations().Count(), 3);
        QCOMPARE(gui::Control<QLineEdit>(m_split, SplitControl::SourceEdit)->text(), source);
        QCOMPARE(finished[0][0].value<app::RunOutcome>(), app::RunOutcome::Completed);
    }

    void JoinRunsFromTheButton() {
        const Bytes expected = PrepareJoin();
        QList<Seen> seen;
        connect(m_join, &gui::RunPage::StatusShown, this, [&] { seen.append(Look(m_join)); });
        QSignalSpy finished(m_join, &gui::RunPage::RunFinished);
        Click(m_join, JoinControl::Action);
        QTRY_COMPARE(finished.count(), 1);

        QCOMPARE(finished[0][0].value<app::RunOutcome>(), app::RunOutcome::Completed);
        QCOMPARE(seen.size(), 4);  // one per input, then the rest status
        QCOMPARE(seen[0].caption, QStringLiteral("Annulé"));
        QCOMPARE(seen[0].status, QStringLiteral(" Etat : Joindre... [001]"));
        QCOMPARE(seen[2].status, QStringLiteral(" Etat : Joindre... [003]"));
        QCOMPARE(seen[3].status, QStringLiteral(" Etat : Vide"));
        VerifyLocked(seen[1]);
        // The bar shows the share of the inputs' bytes done: none before the
        // first input, more before each next one.
        QVERIFY(seen[0].progressShown);
        QCOMPARE(seen[0].progressPermille, 0);
        QVERIFY(seen[1].progressPermille > 0);
        QVERIFY(seen[2].progressPermille > seen[1].progressPermille);
        VerifyAtRest(m_join, QStringLiteral("Joindre pistes"));
        QVERIFY(ReadFileBytes(*m_scratch / "joined.mp3") == expected);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, kJoinDone);
        QCOMPARE(m_dialogs->messages[0].icon, app::MessageIcon::Information);
        QCOMPARE(m_dialogs->messages[0].owner, m_join);
        // The list and the destination stay, so the same join can run again.
        QCOMPARE(gui::Control<QListWidget>(m_join, JoinControl::JoinList)->count(), 3);
    }

    // Between the click and the worker taking the page (it measures every input
    // first) the page shows it is busy and its button takes no second click.
    void StartingRunShowsBusy_data() {
        QTest::addColumn<bool>("join");
        QTest::newRow("join") << true;
        QTest::newRow("split") << false;
    }

    void StartingRunShowsBusy() {
        QFETCH(bool, join);
        gui::RunPage* page = join ? static_cast<gui::RunPage*>(m_join) : m_split;
        if (join) {
            PrepareJoin();
        } else {
            PrepareSplit();
        }
        QList<bool> buttonAtStatus;
        QList<bool> busyAtStatus;
        connect(page, &gui::RunPage::StatusShown, this, [&] {
            buttonAtStatus.append(page->ActionButton()->isEnabled());
            busyAtStatus.append(page->cursor().shape() == Qt::BusyCursor);
        });
        QSignalSpy finished(page, &gui::RunPage::RunFinished);
        Click(page, app::kActionButtonId);
        // The worker cannot have taken the page yet: that needs this thread.
        QVERIFY(!page->ActionButton()->isEnabled());
        QCOMPARE(page->cursor().shape(), Qt::BusyCursor);
        Click(page, app::kActionButtonId);  // lost on a disabled button, as it should be
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].value<app::RunOutcome>(), app::RunOutcome::Completed);
        QVERIFY(!buttonAtStatus.isEmpty());
        QVERIFY(!buttonAtStatus.contains(false));  // a running page can be stopped
        QVERIFY(!busyAtStatus.contains(true));
        QVERIFY(page->ActionButton()->isEnabled());
        QVERIFY(!page->testAttribute(Qt::WA_SetCursor));
    }

    // A run refused at its intake frees the page before its message.
    void RefusedRunEndsBusyBeforeItsMessage() {
        PrepareJoin();
        gui::Control<QLineEdit>(m_join, JoinControl::DestinationEdit)->setText(
            QString::fromStdString((*m_scratch / "in0.mp3").string()));  // an input: refused
        m_dialogs->questionAnswers.enqueue(true);  // replace it: the run's own check refuses
        bool freeAtMessage = false;
        m_dialogs->onMessage = [&](const ShownMessage&) {
            freeAtMessage = m_join->ActionButton()->isEnabled() && !m_join->testAttribute(Qt::WA_SetCursor);
        };
        QSignalSpy finished(m_join, &gui::RunPage::RunFinished);
        Click(m_join, JoinControl::Action);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY(freeAtMessage);
    }

    void SecondClickStopsTheJoinSilently() {
        PrepareJoin();
        const Bytes previous{'o', 'l', 'd'};
        WriteFileBytes(*m_scratch / "joined.mp3", previous);
        m_dialogs->questionAnswers.enqueue(true);  // replace it
        QString caption;
        connect(m_join, &gui::RunPage::StatusShown, this,
                [&] {
                    Click(m_join, JoinControl::Action);
                    caption = Caption(m_join);
                },
                Qt::SingleShotConnection);
        QSignalSpy finished(m_join, &gui::RunPage::RunFinished);
        Click(m_join, JoinControl::Action);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(caption, QStringLiteral("Stopper..."));
        QCOMPARE(finished[0][0].value<app::RunOutcome>(), app::RunOutcome::Stopped);
        VerifyAtRest(m_join, QStringLiteral("Joindre pistes"));
        QVERIFY(m_dialogs->messages.isEmpty());
        // A stopped join leaves the destination as it was before the run, and
        // no hidden part of the new one stays beside it.
        QVERIFY(ReadFileBytes(*m_scratch / "joined.mp3") == previous);
        for (const auto& entry : std::filesystem::directory_iterator(m_scratch->Path())) {
            QVERIFY2(entry.path().filename().string().rfind(".joined.mp3.", 0) != 0,
                     entry.path().c_str());
        }
    }

    // An existing destination is asked about before the run: Non leaves it as
    // it was, Oui replaces it.
    void JoinAsksBeforeReplacingTheDestination_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("Non") << false;
        QTest::newRow("Oui") << true;
    }

    void JoinAsksBeforeReplacingTheDestination() {
        QFETCH(bool, answer);
        const Bytes expected = PrepareJoin();
        const Bytes previous{'o', 'l', 'd'};
        WriteFileBytes(*m_scratch / "joined.mp3", previous);
        m_dialogs->questionAnswers.enqueue(answer);
        QSignalSpy finished(m_join, &gui::RunPage::RunFinished);
        Click(m_join, JoinControl::Action);
        QCOMPARE(m_dialogs->questions.size(), 1);
        QCOMPARE(m_dialogs->questions[0].text,
                 QString::fromUtf8("Le fichier %1 existe déjà .  Le remplacer par le morceau joint ?")
                     .arg(QString::fromStdString((*m_scratch / "joined.mp3").string())));
        QCOMPARE(m_dialogs->questions[0].icon, app::MessageIcon::Warning);
        QCOMPARE(m_dialogs->questions[0].owner, m_join);
        if (answer) {
            QTRY_COMPARE(finished.count(), 1);
            QVERIFY(ReadFileBytes(*m_scratch / "joined.mp3") == expected);
        } else {
            QCOMPARE(gui::RunningWorkers(), 0);
            QVERIFY(m_dialogs->messages.isEmpty());
            QVERIFY(ReadFileBytes(*m_scratch / "joined.mp3") == previous);
        }
    }

    // An input without a single MP3 frame (text, junk) is not offered to be
    // joined anyway: the page names it and writes nothing.
    void JoinRefusesAnInputWithoutMp3Frames() {
        PrepareJoin();
        const Bytes text{'n', 'o', 't', 'e', 's', '\n'};
        WriteFileBytes(*m_scratch / "in1.mp3", text);
        Click(m_join, JoinControl::Action);
        QVERIFY(m_dialogs->questions.isEmpty());
        QCOMPARE(gui::RunningWorkers(), 0);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text,
                 QString::fromUtf8("Le morceau ne contient aucune trame MP3 (MPEG Layer III) : %1 .\n\n"
                                   "Retirez-le de la liste : il n'y a rien à joindre, rien n'est écrit .")
                     .arg(QString::fromStdString((*m_scratch / "in1.mp3").string())));
        QCOMPARE(m_dialogs->messages[0].icon, app::MessageIcon::Warning);
        QVERIFY(!std::filesystem::exists(*m_scratch / "joined.mp3"));
    }

    // A split and a join at once; stopping the split leaves the join alone.
    void SplitAndJoinRunTogether() {
        PrepareSplit();
        const Bytes joined = PrepareJoin();
        QSignalSpy splitFinished(m_split, &gui::RunPage::RunFinished);
        QSignalSpy joinFinished(m_join, &gui::RunPage::RunFinished);
        // The split waits at its first track, while the join starts and, at its
        // first input, stops the split.
        bool bothRunning = false;
        bool joinSeen = false;
        connect(m_join, &gui::RunPage::StatusShown, this,
                [&] {
                    bothRunning = Caption(m_split) == QStringLiteral("Annulé");
                    Click(m_split, SplitControl::Action);
                    joinSeen = true;
                },
                Qt::SingleShotConnection);
        connect(m_split, &gui::RunPage::StatusShown, this,
                [&] {
                    Click(m_join, JoinControl::Action);
                    QTRY_VERIFY(joinSeen);  // the page's loop serves the join meanwhile
                },
                Qt::SingleShotConnection);
        Click(m_split, SplitControl::Action);
        QTRY_COMPARE(splitFinished.count(), 1);
        QTRY_COMPARE(joinFinished.count(), 1);
        QVERIFY(bothRunning);
        QCOMPARE(splitFinished[0][0].value<app::RunOutcome>(), app::RunOutcome::Stopped);
        QCOMPARE(joinFinished[0][0].value<app::RunOutcome>(), app::RunOutcome::Completed);
        QVERIFY(ReadFileBytes(*m_scratch / "joined.mp3") == joined);
        VerifyAtRest(m_split, QStringLiteral("Créer pistes"));
        VerifyAtRest(m_join, QStringLiteral("Joindre pistes"));
    }
};

QTEST_MAIN(PageRunsTest)
#include "page_runs_test.moc"
