// The join page on the real window: the join list and its order, the
// destination, the choosers and messages through the scripted Dialogs, drops,
// and runs on the worker thread.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrl>
#include <memory>

#include "gui/common/controls.h"
#include "gui/window/main_window.h"
#include "gui/join/join_controls.h"
#include "gui/join/join_page.h"
#include "page_test_support.h"
#include "support/mp3_builder.h"

using namespace coupilo;
using namespace coupilo::test;
using gui::JoinControl;

namespace {


// Compared character for character with the message box text, so the space before the final full
// stop is part of what is expected.
const QString kFieldsWarning = QStringLiteral(
    "Sélectionnez un fichier de destination et mettez dans la liste deux (ou +) morceaux à joindre .");
const QString kJoinedMessage = QStringLiteral("Pistes ont été correctement jointes .");

// Binds the shared list helper to the join list. Tests compare whole lists with it, so a wrong
// order fails as surely as a missing line.
QStringList Lines(const QWidget* page) { return ListLines(page, JoinControl::JoinList); }

// The test:: prefix is required: without it the name lookup stops at this one-argument function
// and the shared two-argument helper is not found. The result is -1 when no line is selected.
int SelectedRow(const QWidget* page) { return test::SelectedRow(page, JoinControl::JoinList); }

}  // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each of them and
// each data row, so no list or destination carries over from one case to the next. WindowFixture
// supplies the window, the scripted dialogs and the scratch folder. Answers wait in queues on
// m_dialogs: a test has to enqueue one before the click that opens the chooser, and an empty queue
// plays the user cancelling.
class JoinPageTest : public QObject, private WindowFixture {
    Q_OBJECT

private:
    // Borrowed from the window and set again by init(). It is valid between init() and cleanup(),
    // and is not deleted here.
    gui::JoinPage* m_page = nullptr;

    // Adds files the way a user does, through the button and the chooser, so the joining of folder
    // and name is exercised too. The answer is queued before the click because the click consumes
    // it. Each call also leaves a record in m_dialogs->choosers.
    void Add(const QString& folder, const QStringList& names) {
        m_dialogs->openManyAnswers.enqueue(gui::FileSelection{folder, names});
        Click(m_page, JoinControl::AddFiles);
    }

    // The two arrows are child buttons of a single control, so the click goes to the child and not
    // to the control that carries the id.
    void Arrow(bool up) {
        auto* arrows = Find<gui::UpDownControl>(m_page, JoinControl::Arrows);
        QTest::mouseClick(up ? arrows->UpArrow() : arrows->DownArrow(), Qt::LeftButton);
    }

    // Gives the full path of a name in the scratch folder as a QString. It touches no file, so it
    // also serves for a destination that must not exist yet.
    QString Path(const std::string& name) const {
        return QString::fromStdString((*m_scratch / name).string());
    }

private slots:
    // Tab 1 is the join page. It has to be the one on show before a test starts, since keyboard
    // focus and the visibility of a scroll bar mean nothing on a hidden page.
    void init() {
        OpenWindow();
        m_window->TabBar()->setCurrentIndex(1);
        m_page = m_window->Join();
    }

    void cleanup() { CloseWindow(); }

    void StartsEmpty() {
        QVERIFY(Lines(m_page).isEmpty());
        QVERIFY(Find<QLineEdit>(m_page, JoinControl::DestinationEdit)->text().isEmpty());
        // Read-only stops typing, not code: MismatchedInputsAskBeforeTheJoin still fills this
        // field with setText().
        QVERIFY(Find<QLineEdit>(m_page, JoinControl::DestinationEdit)->isReadOnly());
        QCOMPARE(Find<QPushButton>(m_page, JoinControl::Action)->text(), QStringLiteral("Joindre pistes"));
        QCOMPARE(Find<QLabel>(m_page, JoinControl::Status)->text(), QStringLiteral("Etat: Vide"));
        QVERIFY(Find<QPushButton>(m_page, JoinControl::AddFiles)->isDefault());
        // isVisibleTo() asks whether the bar would show if the page did, so the answer depends on
        // the bar's own hidden state and not on the window's.
        QVERIFY(!m_page->ProgressBar()->isVisibleTo(m_page));
    }

    void InfoFrameBoxStandsBelowThePageAndGoesIntoTheRequest() {
        auto* box = Find<QCheckBox>(m_page, JoinControl::GaplessBox);
        QCOMPARE(box->text(), QStringLiteral("Trame Info pour le fichier joint"));
        QVERIFY(!box->isChecked());
        // Direct children only: the geometry of a deeper widget is relative to its own parent and
        // could not be compared with the box's.
        for (QWidget* child : m_page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child != box) {
                // bottom() is the last row inside a widget, so one that touches the box still
                // passes: top 100 and height 20 give bottom 119, which is below a box top of 120.
                QVERIFY2(child->geometry().bottom() < box->geometry().top(), qPrintable(child->objectName()));
            }
        }
        QVERIFY(!m_page->BuildJoinRequest().options.gapless);
        // The click lands 4 pixels from the left edge, on the tick mark. The default, the middle
        // of the widget, can fall beyond the text of a wide check box, where Qt ignores it.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        QVERIFY(m_page->BuildJoinRequest().options.gapless);
    }

    // The "added" column holds the lines expected after the one that every row starts with,
    // /avant/x.mp3.
    void ChosenFilesAreAppendedAsFullPaths_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("added");
        // The names are out of alphabetical order on purpose: the list keeps the chooser's order
        // and does not sort.
        QTest::newRow("three at once")
            << "/musique" << QStringList{"c.mp3", "a.mp3", "b.mp3"}
            << QStringList{"/musique/c.mp3", "/musique/a.mp3", "/musique/b.mp3"};
        QTest::newRow("root folder, no doubled separator")
            << "/" << QStringList{"a.mp3"} << QStringList{"/a.mp3"};
        QTest::newRow("folder already ending with a separator")
            << "/musique/" << QStringList{"a.mp3"} << QStringList{"/musique/a.mp3"};
        // The same path as the line the test adds first, so the list must end with it twice:
        // duplicates are kept, as a piece may be joined to itself.
        QTest::newRow("already listed") << "/avant" << QStringList{"x.mp3"} << QStringList{"/avant/x.mp3"};
    }

    void ChosenFilesAreAppendedAsFullPaths() {
        QFETCH(QString, folder);
        QFETCH(QStringList, names);
        QFETCH(QStringList, added);
        // A first line is in place before the files under test, so the comparison shows that they
        // are appended and do not replace the list.
        Add(QStringLiteral("/avant"), {QStringLiteral("x.mp3")});
        Add(folder, names);
        QCOMPARE(Lines(m_page), QStringList{"/avant/x.mp3"} + added);
        // back() is the second chooser, the one that returned the row's files; the first belongs
        // to /avant/x.mp3.
        const ChooserCall& call = m_dialogs->choosers.back();
        QCOMPARE(call.kind, QStringLiteral("openMany"));
        QCOMPARE(call.title, QStringLiteral("Sélection fichier source "));
        QCOMPARE(call.filter, QStringLiteral("MP3 Files (*.mp3)"));
        QCOMPARE(call.owner, m_page);
    }

    // No answer is queued, so the chooser is cancelled at once. The recorded call is the proof,
    // and the count of 1 shows that one key press opens one chooser.
    void EnterOnTheListPressesAdd() {
        auto* list = Find<QListWidget>(m_page, JoinControl::JoinList);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(m_dialogs->choosers.size(), 1);
        QCOMPARE(m_dialogs->choosers[0].kind, QStringLiteral("openMany"));
    }

    void CancelledChooserAddsNothing() {
        Add(QStringLiteral("/a"), {QStringLiteral("1.mp3")});
        Click(m_page, JoinControl::AddFiles);  // nothing queued: cancelled
        QCOMPARE(Lines(m_page), QStringList{"/a/1.mp3"});
    }

    void ArrowsMoveTheSelectedLine() {
        Add(QStringLiteral("/m"), {"1.mp3", "2.mp3", "3.mp3"});
        auto* list = Find<QListWidget>(m_page, JoinControl::JoinList);
        const QStringList start{"/m/1.mp3", "/m/2.mp3", "/m/3.mp3"};

        // clearSelection() drops the selection but leaves any current item in place, so the arrows
        // have to go by the selection.
        list->clearSelection();
        Arrow(true);
        Arrow(false);
        QCOMPARE(Lines(m_page), start);  // no selection: nothing moves

        list->setCurrentRow(0);
        Arrow(true);  // already first
        QCOMPARE(Lines(m_page), start);
        list->setCurrentRow(2);
        Arrow(false);  // already last
        QCOMPARE(Lines(m_page), start);

        Arrow(true);  // up is towards the first line
        QCOMPARE(Lines(m_page), (QStringList{"/m/1.mp3", "/m/3.mp3", "/m/2.mp3"}));
        QCOMPARE(SelectedRow(m_page), 1);
        Arrow(true);
        QCOMPARE(Lines(m_page), (QStringList{"/m/3.mp3", "/m/1.mp3", "/m/2.mp3"}));
        QCOMPARE(SelectedRow(m_page), 0);
        Arrow(false);
        QCOMPARE(Lines(m_page), (QStringList{"/m/1.mp3", "/m/3.mp3", "/m/2.mp3"}));
        QCOMPARE(SelectedRow(m_page), 1);

        m_page->MoveJoinFile(-5);  // one place, whatever the size of the step
        QCOMPARE(Lines(m_page), (QStringList{"/m/3.mp3", "/m/1.mp3", "/m/2.mp3"}));
        // A step of 0 is neither up nor down, so the line stays at row 0.
        m_page->MoveJoinFile(0);
        QCOMPARE(SelectedRow(m_page), 0);
    }

    // Alt+Up and Alt+Down are the arrows, Delete is "Retirer piste".
    void ListKeysPressTheirButtons() {
        Add(QStringLiteral("/m"), {"1.mp3", "2.mp3", "3.mp3"});
        auto* list = Find<QListWidget>(m_page, JoinControl::JoinList);
        list->setFocus();
        list->setCurrentRow(2);
        // Row 2 goes up to row 1, and the next key brings it back down, so the list is in its
        // starting order again before Delete is tried on row 2.
        QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(Lines(m_page), (QStringList{"/m/1.mp3", "/m/3.mp3", "/m/2.mp3"}));
        QCOMPARE(SelectedRow(m_page), 1);
        QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(Lines(m_page), (QStringList{"/m/1.mp3", "/m/2.mp3", "/m/3.mp3"}));
        QCOMPARE(SelectedRow(m_page), 2);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(Lines(m_page), (QStringList{"/m/1.mp3", "/m/2.mp3"}));
        QTest::keyClick(list, Qt::Key_Up);  // a plain arrow only moves the selection
        QCOMPARE(Lines(m_page), (QStringList{"/m/1.mp3", "/m/2.mp3"}));
    }

    void RemoveSelectsTheNextLine() {
        Add(QStringLiteral("/m"), {"1.mp3", "2.mp3", "3.mp3", "4.mp3"});
        auto* list = Find<QListWidget>(m_page, JoinControl::JoinList);
        list->setCurrentRow(1);
        // Removing row 1 lets /m/3.mp3 slide up into that row, where it is selected. The second
        // press therefore removes it in turn and leaves /m/4.mp3 at row 1.
        Click(m_page, JoinControl::RemoveFile);
        QCOMPARE(Lines(m_page), (QStringList{"/m/1.mp3", "/m/3.mp3", "/m/4.mp3"}));
        QCOMPARE(SelectedRow(m_page), 1);
        Click(m_page, JoinControl::RemoveFile);  // repeated presses remove consecutive lines
        QCOMPARE(Lines(m_page), (QStringList{"/m/1.mp3", "/m/4.mp3"}));
        Click(m_page, JoinControl::RemoveFile);  // the last line
        QCOMPARE(Lines(m_page), QStringList{"/m/1.mp3"});
        // Nothing follows the removed last line, so the selection is dropped and does not fall
        // back on the line before. That is why the extra press below leaves /m/1.mp3 alone.
        QCOMPARE(SelectedRow(m_page), -1);
        Click(m_page, JoinControl::RemoveFile);  // no selection
        QCOMPARE(Lines(m_page), QStringList{"/m/1.mp3"});
    }

    // The destination is set before the list is filled and cleared, so a clear that reset the
    // whole page would show here.
    void ClearKeepsTheDestination() {
        m_dialogs->saveAnswers.enqueue(QStringLiteral("/out/joint.mp3"));
        Click(m_page, JoinControl::ChooseDestination);
        Add(QStringLiteral("/m"), {"1.mp3", "2.mp3"});
        Click(m_page, JoinControl::ClearList);
        QVERIFY(Lines(m_page).isEmpty());
        QCOMPARE(Find<QLineEdit>(m_page, JoinControl::DestinationEdit)->text(), QStringLiteral("/out/joint.mp3"));
    }

    void DestinationChooserAsksNoOverwriteQuestion() {
        m_dialogs->saveAnswers.enqueue(QStringLiteral("/out/joint.mp3"));
        Click(m_page, JoinControl::ChooseDestination);
        Click(m_page, JoinControl::ChooseDestination);  // cancelled: the previous one stays
        QCOMPARE(Find<QLineEdit>(m_page, JoinControl::DestinationEdit)->text(), QStringLiteral("/out/joint.mp3"));
        // Taken from the second, cancelled call. The owner ties the dialog to the page, and
        // OverwritePrompt::No asks the chooser not to question the user about an existing file.
        const ChooserCall& call = m_dialogs->choosers.back();
        QCOMPARE(call.kind, QStringLiteral("save"));
        QCOMPARE(call.title, QStringLiteral("Sélectionnez fichier final "));
        QCOMPARE(call.filter, QStringLiteral("MP3 Files (*.mp3)"));
        QCOMPARE(call.defaultSuffix, QStringLiteral("mp3"));
        QCOMPARE(call.prompt, gui::OverwritePrompt::No);
        QCOMPARE(call.owner, m_page);
    }

    // Each row meets one of the two conditions and misses the other, so both are tested on their
    // own.
    void MissingFieldsWarn_data() {
        QTest::addColumn<bool>("destination");
        QTest::addColumn<int>("files");
        QTest::newRow("destination and one file") << true << 1;
        QTest::newRow("two files, no destination") << false << 2;
    }

    void MissingFieldsWarn() {
        QFETCH(bool, destination);
        QFETCH(int, files);
        if (destination) {
            m_dialogs->saveAnswers.enqueue(Path("joint.mp3"));
            Click(m_page, JoinControl::ChooseDestination);
        }
        for (int i = 0; i < files; ++i) {
            // The names run 0.mp3, 1.mp3 and exist nowhere: the warning has to come before any
            // input is opened.
            Add(QStringLiteral("/m"), {QStringLiteral("%1.mp3").arg(i)});
        }
        Click(m_page, JoinControl::Action);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, kFieldsWarning);
        QCOMPARE(m_dialogs->messages[0].icon, app::MessageIcon::Warning);
        QCOMPARE(m_dialogs->messages[0].owner, m_page);
        // No worker may have been started: the refusal happens in the click itself, so there is
        // nothing to wait for.
        QCOMPARE(gui::RunningWorkers(), 0);
        QVERIFY(!std::filesystem::exists(*m_scratch / "joint.mp3"));
    }

    // A question is expected exactly when the second input is mono, and the join goes ahead unless
    // that question is answered Non.
    void MismatchedInputsAskBeforeTheJoin_data() {
        QTest::addColumn<bool>("mono");        // the second input in mono: a mismatch
        QTest::addColumn<bool>("answer");      // Oui to the question
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("joined");
        QTest::newRow("same format: no question") << false << false << false << true;
        QTest::newRow("mono among stereo, Non") << true << false << true << false;
        QTest::newRow("mono among stereo, Oui") << true << true << true << true;
    }

    void MismatchedInputsAskBeforeTheJoin() {
        QFETCH(bool, mono);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, joined);
        HeaderFields second;
        // In an MPEG audio header, channel mode 3 is a single channel and 1 is joint stereo. The
        // first row shows that 1 counts as the same format as the default header of a.mp3.
        second.channelMode = mono ? 3 : 1;
        WriteFileBytes(*m_scratch / "a.mp3", CbrStream(HeaderFields{}, 10));
        WriteFileBytes(*m_scratch / "b.mp3", CbrStream(second, 10));
        // The files and the destination are set directly, without choosers, so the dialogs hold
        // nothing but what the run itself asks or reports.
        m_page->AppendJoinFiles({Path("a.mp3"), Path("b.mp3")});
        Find<QLineEdit>(m_page, JoinControl::DestinationEdit)->setText(Path("joint.mp3"));
        // Queued in the matching case too, where it must stay unused.
        m_dialogs->questionAnswers.enqueue(answer);
        // The spy is connected before the click, so that even a very short run is counted.
        QSignalSpy finished(m_page, &gui::RunPage::RunFinished);

        Click(m_page, JoinControl::Action);

        if (asked) {
            QCOMPARE(m_dialogs->questions.size(), 1);
            // The first file of the list is the reference: b.mp3 is named as the odd one out and
            // a.mp3 as the format to match. Both paths go into one arg() call, which fills the
            // places in a single pass, so a percent sign in a path cannot be taken for another
            // place.
            QCOMPARE(m_dialogs->questions[0].text,
                     QStringLiteral("Le morceau %1 n'a pas le format du premier, %2 : MPEG-1 Layer III, "
                                    "44100 Hz, mono au lieu de MPEG-1 Layer III, 44100 Hz, stéréo ."
                                    "\n\nJoindre quand même ?")
                         .arg(Path("b.mp3"), Path("a.mp3")));
            QCOMPARE(m_dialogs->questions[0].icon, app::MessageIcon::Warning);
            QCOMPARE(m_dialogs->questions[0].owner, m_page);
        } else {
            QVERIFY(m_dialogs->questions.isEmpty());
        }
        if (joined) {
            // The run is on another thread, so the macro keeps the event loop turning until the
            // signal arrives; a plain comparison would fail at once.
            QTRY_COMPARE(finished.count(), 1);
            QVERIFY(std::filesystem::exists(*m_scratch / "joint.mp3"));
        } else {
            // After Non the page is idle again with no run begun, no message shown and no output
            // file created.
            QCOMPARE(gui::RunningWorkers(), 0);
            QCOMPARE(Find<QPushButton>(m_page, JoinControl::Action)->text(), QStringLiteral("Joindre pistes"));
            QVERIFY(m_dialogs->messages.isEmpty());
            QVERIFY(!std::filesystem::exists(*m_scratch / "joint.mp3"));
        }
    }

    void LongPathsScrollSideways() {
        const QString longPath = QStringLiteral("/") + QString(240, QLatin1Char('n')) + QStringLiteral(".mp3");
        // The second path is 245 characters long: the separator, 240 letters and the suffix.
        // Neither file exists, and the list takes the paths as they are given.
        m_page->AppendJoinFiles({QStringLiteral("/a.mp3"), longPath});
        auto* list = Find<QListWidget>(m_page, JoinControl::JoinList);
        // The list lays out its lines after control returns to the event loop, so the scroll bar
        // has to be waited for.
        QTRY_VERIFY(list->horizontalScrollBar()->isVisible());
        QVERIFY(list->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(Lines(m_page), (QStringList{"/a.mp3", longPath}));  // never cut
    }

    void DroppedFilesAreAppendedInOrder() {
        for (const char* name : {"b.mp3", "a.mp3"}) {
            // Three bytes are no MP3 stream: a drop is accepted without a look at the contents.
            WriteFileBytes(*m_scratch / name, Bytes{1, 2, 3});
        }
        std::filesystem::create_directory(*m_scratch / "folder");
        QMimeData data;
        // The folder sits between the two files, so the result shows both that it is skipped and
        // that the files around it keep their order, b before a.
        data.setUrls({QUrl::fromLocalFile(Path("b.mp3")), QUrl::fromLocalFile(Path("folder")),
                      QUrl::fromLocalFile(Path("a.mp3"))});
        // Sends the page an enter and then a drop, the order in which Qt delivers a real drag. The
        // point is in the page's coordinates, which is what geometry() gives for a child of the
        // page.
        auto drop = [&](QPoint at) {
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(m_page, &enter);
            QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(m_page, &dropped);
        };
        drop(Find(m_page, JoinControl::DestinationEdit)->geometry().center());  // not on the list
        QVERIFY(Lines(m_page).isEmpty());
        drop(Find(m_page, JoinControl::JoinList)->geometry().center());
        QCOMPARE(Lines(m_page), (QStringList{Path("b.mp3"), Path("a.mp3")}));
    }
};

// Makes the main() that runs the slots under a QApplication. The .moc include after it is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(JoinPageTest)
#include "join_page_test.moc"
