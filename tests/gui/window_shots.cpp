// Pictures of the window for a look by eye: each tab, the track-info dialog and
// a message, as PNG files in the folder given. Not a test; run it under the
// platform and scale factor to look at.  Usage: window_shots <folder>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "gui/window/main_window.h"
#include "gui/common/common_texts.h"
#include "gui/window/qt_translation.h"
#include "gui/join/join_controls.h"
#include "gui/join/join_page.h"
#include "gui/split/split_controls.h"
#include "gui/split/split_page.h"
#include "gui/split/split_texts.h"
#include "page_test_support.h"
#include "support/mp3_builder.h"
#include "support/silence_fixture.h"

using namespace coupilo;

// Drives one real main window through its pages and saves a picture of each state it reaches. The
// window is shared throughout, so each step starts from what the earlier ones left in its lists
// and fields. QApplication::exec is not called: events are handled only inside QTest::qWait,
// processEvents and the modal dialogs. A dialog holds up the call that opens it, so a single-shot
// timer is armed beforehand to grab and close it from within. Work on other threads is waited for
// by polling with qWait.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_shots <folder>\n");
        return 2;
    }
    // The folder must exist already: QDir does not create it, and saving a picture does not
    // either.
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    gui::InstallQtFrenchTranslation(application);  // as the program does
    // Made outside the block below, so that the window holding this pointer is gone before the
    // list is destroyed.
    app::PropertyList* properties = app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
    test::RecordingDialogs dialogs;
    {
        gui::MainWindow window(properties, dialogs, std::make_unique<test::FakePlayerPosition>());
        window.show();
        gui::SplitPage* split = window.Split();
        gui::Control<QLineEdit>(split, gui::SplitControl::SourceEdit)->setText(QStringLiteral("/home/moi/Musique/Concert du dimanche.mp3"));
        for (const char* time : {"4:00", "10:00", "12:34.56"}) {
            gui::Control<QLineEdit>(split, gui::SplitControl::TimeEdit)->setText(QString::fromLatin1(time));
            split->AddTypedCutPoint();
        }
        // These paths are only shown in the list, not joined: ClearJoinList drops them before the
        // run further down.
        window.Join()->AppendJoinFiles({QStringLiteral("/home/moi/Musique/Un titre assez long pour défiler de côté dans la liste.mp3"),
                                        QStringLiteral("/home/moi/Musique/b.mp3")});
        // In the order of the tabs: 0 is the split page and 1 the join page, the indexes used
        // again below. The loop's bound of 4 must follow this array.
        const char* names[] = {"tab-scier", "tab-unir", "tab-aide", "tab-info"};
        for (int tab = 0; tab < 4; ++tab) {
            window.TabBar()->setCurrentIndex(tab);
            QTest::qWait(100);  // the lists lay their lines out a moment later
            window.grab().save(folder.filePath(QString::fromLatin1(names[tab]) + ".png"));
        }
        // The loop above ended on tab 3, so the split page is brought back before its dialogs are
        // opened.
        window.TabBar()->setCurrentIndex(0);
        gui::Control<QListWidget>(split, gui::SplitControl::DurationList)->setCurrentRow(1);
        QTimer::singleShot(200, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                gui::Control<QLineEdit>(dialog, gui::TrackInfoControl::ArtistEdit)->setText(QStringLiteral("Artiste"));
                // Handles the events the new text has posted before the picture is taken.
                QApplication::processEvents();
                dialog->grab().save(folder.filePath("track-info.png"));
                dialog->reject();
            }
        });
        split->OpenTrackInfo();

        // The fields text as the real message box shows it.
        const std::unique_ptr<gui::Dialogs> system = gui::CreateSystemDialogs();
        QTimer::singleShot(200, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->grab().save(folder.filePath("fields-text.png"));
                box->close();
            }
        });
        system->ShowMessage(split, QString::fromUtf8(gui::kFieldsText), app::MessageIcon::None);
        // Each timer fires once, so every box needs its own, armed before the call that shows it;
        // armed after, it would not be set until someone had closed the box by hand.
        QTimer::singleShot(200, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->grab().save(folder.filePath("warning.png"));
                box->close();
            }
        });
        system->ShowMessage(split, QString::fromUtf8(gui::kSplitFieldsMissing), app::MessageIcon::Warning);
        // The question before tracks replace files already there.
        QTimer::singleShot(200, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->grab().save(folder.filePath("replace-question.png"));
                box->close();
            }
        });
        QStringList existing;
        for (int number = 1; number <= 7; ++number) {
            // The number is padded to two digits with zeros: 1 gives "01", 7 gives "07".
            existing << QStringLiteral("/home/moi/Musique/Concert du dimanche - %1.mp3").arg(number, 2, 10, QLatin1Char('0'));
        }
        // Five of the seven names are listed and the last line counts the rest, 7 - 5 = 2. That 2
        // is written out, so it must change along with the loop's bound or the length given to
        // mid.
        system->AskYesNo(split,
                         QString::fromUtf8(gui::kReplaceTracksQuestion)
                             .arg(existing.mid(0, 5).join('\n') + QLatin1Char('\n') +
                                  QString::fromUtf8(gui::kMoreFilesLine).arg(2)),
                         app::MessageIcon::Warning);

        // The source chooser, in Qt's French.
        QTimer::singleShot(400, [&] {
            if (QWidget* chooser = QApplication::activeModalWidget()) {
                chooser->grab().save(folder.filePath("chooser.png"));
                chooser->close();
            }
        });
        system->OpenFile(split, QString::fromUtf8(gui::kChooseSourceTitle), QString::fromUtf8(gui::kMp3Filter));

        // A join in progress, seen at its second input.
        gui::JoinPage* join = window.Join();
        join->ClearJoinList();
        QStringList inputs;
        for (const char* name : {"shot-1.mp3", "shot-2.mp3", "shot-3.mp3"}) {
            QFile input(folder.filePath(QString::fromLatin1(name)));
            if (input.open(QIODevice::WriteOnly)) {
                // At about 417 bytes a frame, 2500 frames make an input of roughly 1 MB. The QFile
                // closes at the end of each turn of the loop, so the bytes are on file before the
                // join reads them.
                const test::Bytes frames = test::CbrStream(test::HeaderFields{}, 2500);
                input.write(reinterpret_cast<const char*>(frames.data()), static_cast<qint64>(frames.size()));
            }
            inputs << input.fileName();
        }
        join->AppendJoinFiles(inputs);
        gui::Control<QLineEdit>(join, gui::JoinControl::DestinationEdit)->setText(folder.filePath("shot-joined.mp3"));
        window.TabBar()->setCurrentIndex(1);
        // Connected before the start so that no status is missed. The picture is taken inside the
        // handler, while the page still shows the second input's status.
        QObject::connect(join, &gui::RunPage::StatusShown, &window, [&](const QString& status) {
            if (status.contains(QStringLiteral("[002]"))) {
                window.grab().save(folder.filePath("run-unir.png"));
            }
        });
        join->StartOrStopJoin();
        // qWait keeps handling events, which the worker needs: it waits for the page to show its
        // status, so a plain sleep here would leave both waiting.
        while (gui::RunningWorkers() > 0) {
            QTest::qWait(10);
        }
        // The inputs were made only for this run. Removing the joined file also spares the next
        // run the question about replacing it, for which no answer is queued here.
        for (const char* name : {"shot-1.mp3", "shot-2.mp3", "shot-3.mp3", "shot-joined.mp3"}) {
            QFile::remove(folder.filePath(QString::fromLatin1(name)));
        }
        // The split page after a silence search on a recording with four gaps.
        window.TabBar()->setCurrentIndex(0);
        test::ScratchDir scratch;
        // Without a recording, the two pictures of this block are skipped and the program goes on
        // to the settings.
        if (const auto recording = test::MakeSilenceFixture(scratch.Path(), {.name = "Face A.mp3"})) {
            split->ChooseSourceFile(QString::fromStdString(recording->path.string()));
            split->DetectSilences();
            // Both must clear: no worker left running, and the page's own claim on a run given up.
            while (gui::RunningWorkers() > 0 || split->IsRunClaimed()) {
                QTest::qWait(10);
            }
            QTest::qWait(100);
            window.grab().save(folder.filePath("silences-scier.png"));
            // The strip with its levels, the search's cuts and silences, one more
            // time typed, and the cursor placed by a click.
            gui::WaveformStrip* strip = split->Waveform();
            // The strip reads its levels apart from the search, so the end of the search does not
            // mean they are ready to be drawn.
            while (strip->IsReading()) {
                QTest::qWait(10);
            }
            gui::Control<QLineEdit>(split, gui::SplitControl::TimeEdit)->setText(QStringLiteral("0:01.20"));
            split->AddTypedCutPoint();
            // ColumnOf turns the position into a column of the strip, so the click follows the
            // strip's width instead of a fixed pixel.
            QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->ColumnOf(1050), strip->height() / 2));
            QTest::qWait(100);
            window.grab().save(folder.filePath("waveform-scier.png"));
        }
        // The search's settings, as "Réglages…" opens them.
        QTimer::singleShot(300, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                dialog->grab().save(folder.filePath("silence-settings.png"));
                dialog->close();
            }
        });
        split->OpenSilenceSettings();
        // Sizes in Qt's device-independent pixels: at a scale factor of 2, the saved window
        // pictures are twice as wide and high.
        std::printf("window %dx%d\n", window.width(), window.height());
    }
    app::DestroyPropertyList(properties);
    return 0;
}
