// The split page on the real window: its fields, the duration list, the
// choosers and messages through the scripted Dialogs, and runs on the worker
// thread.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "gui/window/main_window.h"
#include "gui/split/split_controls.h"
#include "gui/split/split_page.h"
#include "page_test_support.h"
#include "support/mp3_builder.h"

using namespace coupilo;
using namespace coupilo::test;
using gui::SplitControl;
using gui::TrackInfoControl;

namespace {


// Shown for a missing source and for a missing template alike, so MissingFieldsWarnBeforeAnyRun()
// can expect it twice. It is compared whole, so the space before the full stop counts.
const QString kFieldsWarning =
    QStringLiteral("Choisir un fichier source et un nom de destination avant de continuer .");

// The lines as the widget displays them, top to bottom. Tests that care about the records behind
// them read m_page->Durations() as well.
QStringList Lines(const QWidget* page) { return ListLines(page, SplitControl::DurationList); }

// The test:: prefix is needed: inside this namespace the one-argument function hides the library
// one of the same name, so an unqualified call with two arguments would not compile. The result is
// -1 when no line is selected.
int SelectedRow(const QWidget* page) { return test::SelectedRow(page, SplitControl::DurationList); }

// Runs `open`, which shows a modal dialog, and `act` on that dialog once it is up.
void WithModalDialog(const std::function<void()>& open, const std::function<void(QDialog*)>& act) {
    // Set inside the timer's callback and read after open() returns. A failed QVERIFY leaves only
    // the lambda it stands in, so this flag is what tells the outer function whether a dialog was
    // ever reached.
    bool acted = false;
    // A modal dialog blocks open() in its own event loop, so the work on it has to be queued
    // beforehand; the zero timer then fires inside that loop. The callback captures locals by
    // reference, which works because open() is still on the stack at that moment.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        acted = true;
        act(dialog);
    });
    // Returns only once the dialog is closed, so `act` must end by closing it, through a button or
    // a key; otherwise the test hangs here.
    open();
    QVERIFY(acted);
}

}  // namespace

// Each slot drives a fresh window as a user would, then compares the widgets with the records
// behind them. The window, the scripted dialogs, the scratch folder and the player come from
// WindowFixture. A slot whose name ends in _data supplies the rows for the slot of the same name,
// which picks them up with QFETCH; column names and types must match on both sides.
class SplitPageTest : public QObject, private WindowFixture {
    Q_OBJECT

private:
    // Fetched again by init() for every test and every data row, because cleanup() closes the
    // window it was taken from. It must not be kept from one row to the next.
    gui::SplitPage* m_page = nullptr;

    // Enters a time through real key events, so the edit's own limits and the Enter key are
    // exercised too. The clear() matters: a refused time stays in the edit, and without it typing
    // 2:00 after a refused 1:60 would run the two texts together.
    void TypeTime(const QString& text) {
        auto* edit = Find<QLineEdit>(m_page, SplitControl::TimeEdit);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // A constant-bit-rate 128 kbps source of `frames` frames with an ID3v1 tag.
    QString WriteSource(const std::string& name, std::size_t frames, bool tag = true) {
        // Default header fields, which the bit-rate label reports as 128 kbps. Tests that need
        // another rate or format build their own bytes instead of calling this.
        Bytes bytes = CbrStream(HeaderFields{}, frames, true);
        if (tag) {
            // Appended after the last frame, since an ID3v1 tag belongs at the very end of a file.
            Append(bytes, Id3v1TagBytes());
        }
        WriteFileBytes(*m_scratch / name, bytes);
        return QString::fromStdString((*m_scratch / name).string());
    }

    // The answer has to be queued before the click, because the click opens the chooser and the
    // chooser takes its answer from the queue. With an empty queue the chooser counts as
    // cancelled.
    void ChooseSourceFile(const QString& path) {
        m_dialogs->openAnswers.enqueue(path);
        Click(m_page, SplitControl::ChooseSource);
    }

private slots:
    // Qt Test runs this before every test function and again before every data row, so no list,
    // source or queued answer carries over from one row to another.
    void init() {
        OpenWindow();
        m_page = m_window->Split();
    }

    void cleanup() { CloseWindow(); }

    void StartsEmptyWithItsDefaults() {
        QCOMPARE(Find<QLineEdit>(m_page, SplitControl::TemplateEdit)->text(), QStringLiteral("%file% - %track%"));
        QCOMPARE(Find<QLineEdit>(m_page, SplitControl::TemplateEdit)->maxLength(), 256);
        QVERIFY(Find<QLineEdit>(m_page, SplitControl::SourceEdit)->text().isEmpty());
        QVERIFY(Find<QLineEdit>(m_page, SplitControl::SourceEdit)->isReadOnly());
        QVERIFY(Find<QLineEdit>(m_page, SplitControl::FolderEdit)->text().isEmpty());
        QVERIFY(Find<QLineEdit>(m_page, SplitControl::FolderEdit)->isReadOnly());
        QVERIFY(Lines(m_page).isEmpty());
        QVERIFY(!Find<QCheckBox>(m_page, SplitControl::EqualSegmentsBox)->isChecked());
        QCOMPARE(Find<QPushButton>(m_page, SplitControl::Action)->text(), QStringLiteral("Créer pistes"));
        QCOMPARE(Find<QLabel>(m_page, SplitControl::Status)->text(), QStringLiteral("Etat: Vide"));
        QCOMPARE(Find<QLabel>(m_page, SplitControl::BitRate)->text(), QStringLiteral("Bit Rate: Aucun fichier choisi"));
        // isVisibleTo() asks whether the bar would show if the page did, so the check holds
        // whether or not the page itself is on screen.
        QVERIFY(!m_page->ProgressBar()->isVisibleTo(m_page));
        // Ties in with TypeTime(), which adds its times by pressing Enter in the edit instead of
        // clicking this button.
        QVERIFY(Find<QPushButton>(m_page, SplitControl::AddTime)->isDefault());
        for (bool enabled : EnabledStates(m_page)) {
            QVERIFY(enabled);
        }
    }

    void OptionBoxesStandBelowThePageAndGoIntoTheRequest() {
        auto* gapless = Find<QCheckBox>(m_page, SplitControl::GaplessBox);
        auto* tags = Find<QCheckBox>(m_page, SplitControl::TagTracksBox);
        QCOMPARE(gapless->text(), QStringLiteral("Pistes sans coupure"));
        QCOMPARE(tags->text(), QString::fromUtf8("Étiqueter les pistes"));
        QVERIFY(!gapless->isChecked());
        QVERIFY(!tags->isChecked());
        // Below every control of the page's own, so that none of them moved; the
        // waveform's box and strip below them in turn.
        auto* waveformBox = Find<QCheckBox>(m_page, SplitControl::WaveformBox);
        QWidget* strip = Find<QWidget>(m_page, SplitControl::Waveform);
        // Only direct children are compared, because their geometries share the page's coordinate
        // system; a nested widget's geometry is relative to its own parent and would make the
        // comparison meaningless.
        for (QWidget* child : m_page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child != gapless && child != tags && child != waveformBox && child != strip) {
                // QRect::bottom() is the last row of pixels inside the rectangle, so a strict
                // comparison with top() means the two controls share no row.
                QVERIFY2(child->geometry().bottom() < gapless->geometry().top(),
                         qPrintable(child->objectName()));
            }
        }
        QVERIFY(tags->geometry().bottom() < waveformBox->geometry().top());
        QVERIFY(waveformBox->geometry().bottom() < strip->geometry().top());
        QVERIFY(strip->geometry().bottom() <= m_page->height());
        QCOMPARE(gapless->geometry().top(), tags->geometry().top());
        QVERIFY(gapless->geometry().right() < tags->geometry().left());
        QVERIFY(!m_page->BuildSplitRequest().options.gapless);
        QVERIFY(!m_page->BuildSplitRequest().options.tagTracks);

        // A check box reacts to clicks on its indicator and text, not on the empty width beyond
        // them. Four pixels from the left edge lands on the indicator whatever the widget's width;
        // the default click point, the centre, might miss.
        QTest::mouseClick(gapless, Qt::LeftButton, {}, QPoint(4, gapless->height() / 2));
        // The request is built again after each click. Checking that tagTracks is still false here
        // proves that each box feeds its own option and that the two are not crossed.
        QVERIFY(m_page->BuildSplitRequest().options.gapless);
        QVERIFY(!m_page->BuildSplitRequest().options.tagTracks);
        QTest::mouseClick(tags, Qt::LeftButton, {}, QPoint(4, tags->height() / 2));
        QVERIFY(m_page->BuildSplitRequest().options.tagTracks);
    }

    void TypedTimesAreListedInOrder_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("lines");
        // What the edit holds after the last typed time: blank if that time was added, the typed
        // text if it was refused.
        QTest::addColumn<QString>("editAfter");
        const QString zero = QStringLiteral("000:00.00");
        QTest::newRow("first time brings the zero entry")
            << QStringList{"4:00.00"} << QStringList{zero, "004:00.00"} << QString();
        // Typed as 4:00, 10:00, 2:30 and listed as 2:30, 4:00, 10:00. The order is by time, and
        // typing order plays no part.
        QTest::newRow("sorted by time")
            << QStringList{"4:00.00", "10:00.00", "2:30"}
            << QStringList{zero, "002:30.00", "004:00.00", "010:00.00"} << QString();
        QTest::newRow("zero alone") << QStringList{"0:00"} << QStringList{zero} << QString();
        // The first 0:00 is added as the zero entry. The second is the same time in another
        // spelling, so it is refused and stays in the edit.
        QTest::newRow("zero twice") << QStringList{"0:00", "000:00.00"} << QStringList{zero}
                                    << QStringLiteral("000:00.00");
        QTest::newRow("listed time refused, edit kept")
            << QStringList{"1:30", "1:30"} << QStringList{zero, "001:30.00"} << QStringLiteral("1:30");
        // A single digit after the point is read as a number of hundredths, not as a decimal
        // fraction: 1:02.5 becomes 001:02.05, not 001:02.50.
        QTest::newRow("one hundredths digit") << QStringList{"1:02.5"} << QStringList{zero, "001:02.05"}
                                              << QString();
        // The text has ten characters and is refused, yet the edit must still show all ten: the
        // limit of nine applies to what is read, not to what can be typed.
        QTest::newRow("cut to nine characters")
            << QStringList{"1000:00.00"} << QStringList{} << QStringLiteral("1000:00.00");
        // A refused time leaves the list wholly empty. The zero entry comes only with a time that
        // is accepted, so it must not appear here or in the two rows below.
        QTest::newRow("seconds above 59") << QStringList{"1:60"} << QStringList{} << QStringLiteral("1:60");
        QTest::newRow("one number") << QStringList{"90"} << QStringList{} << QStringLiteral("90");
        QTest::newRow("minus sign") << QStringList{"-1:00"} << QStringList{} << QStringLiteral("-1:00");
    }

    void TypedTimesAreListedInOrder() {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, lines);
        QFETCH(QString, editAfter);
        for (const QString& text : typed) {
            TypeTime(text);  // Enter in the time edit presses "Ajouter durée"
        }
        QCOMPARE(Lines(m_page), lines);
        // TypeTime() clears the edit before each time, so only the last text can be left. A null
        // QString compares equal to an empty one, which is why rows may give QString() for a blank
        // edit.
        QCOMPARE(Find<QLineEdit>(m_page, SplitControl::TimeEdit)->text(), editAfter);
        // Each line carries its record.
        for (int i = 0; i < lines.size(); ++i) {
            // Line i of the widget must be record i of the list behind it, since selections are
            // turned into records by row number. The QCOMPARE above has already ended the test if
            // the number of lines differs, so the index stays in range.
            QCOMPARE(QString::fromStdString(m_page->Durations().Line(i).timeText), lines[i]);
        }
    }

    // A typed time that is not added says why beside the edit, which keeps it;
    // a change to the text, or the next time added, clears the reason.
    void RefusedTimeSaysWhy_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("why");
        // The %1 is filled with the text exactly as typed, so the message quotes the user's own
        // spelling back.
        const QString unreadable = QString::fromUtf8(
            "Durée illisible : « %1 » .  Écrivez minutes:secondes.centièmes, par exemple 3:45.20 "
            "(secondes de 0 à 59) .");
        QTest::newRow("seconds above 59") << QStringList{"1:60"} << unreadable.arg("1:60");
        QTest::newRow("one number") << QStringList{"90"} << unreadable.arg("90");
        // The second spelling differs but names the same time, so duplicates are judged by value.
        // The message gives the time in the list's form, 001:30.00, and not as typed.
        QTest::newRow("already listed") << QStringList{"1:30", "01:30.00"}
                                        << QString::fromUtf8("Cette durée est déjà dans la liste : 001:30.00");
        // Blank input gets no reason, but it is still not added: the two spaces stay in the edit,
        // as the comparison with typed.back() demands.
        QTest::newRow("empty: nothing to say") << QStringList{"  "} << QString();
    }

    void RefusedTimeSaysWhy() {
        QFETCH(QStringList, typed);
        QFETCH(QString, why);
        auto* edit = Find<QLineEdit>(m_page, SplitControl::TimeEdit);
        for (const QString& text : typed) {
            TypeTime(text);
        }
        QCOMPARE(edit->toolTip(), why);
        QCOMPARE(edit->text(), typed.back());
        // Moves the cursor behind the last character, so that Backspace surely has something to
        // delete. With no change to the text, the reason would rightly stay.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Backspace);  // changed: the reason goes
        QVERIFY(edit->toolTip().isEmpty());
        // Sets a reason once more with a refused time, then adds a good one. The last check
        // confirms that 2:00 really was added, so the empty tooltip is not merely the effect of a
        // lost key press.
        TypeTime(QStringLiteral("1:60"));
        TypeTime(QStringLiteral("2:00"));
        QVERIFY(edit->toolTip().isEmpty());
        QVERIFY(Lines(m_page).contains(QStringLiteral("002:00.00")));
    }

    void AddButtonAddsAndFocusesTheEdit() {
        auto* edit = Find<QLineEdit>(m_page, SplitControl::TimeEdit);
        // Filled without key events, so that the button alone does the adding; Enter is covered by
        // TypeTime().
        edit->setText(QStringLiteral("3:15"));
        Click(m_page, SplitControl::AddTime);
        QCOMPARE(Lines(m_page), (QStringList{"000:00.00", "003:15.00"}));
        QVERIFY(edit->text().isEmpty());
        // Focus may arrive only after events have been processed, so this polls for a while
        // instead of checking once.
        QTRY_VERIFY(edit->hasFocus());
    }

    void RemoveKeepsTheZeroEntryAndSelectsTheNextLine() {
        // Gives four lines, the zero entry at row 0 and 1:00, 2:00, 3:00 at rows 1 to 3. The row
        // numbers below shift as lines are removed.
        for (const char* time : {"1:00", "2:00", "3:00"}) {
            TypeTime(QString::fromLatin1(time));
        }
        auto* list = Find<QListWidget>(m_page, SplitControl::DurationList);

        list->setCurrentRow(0);  // the zero entry, with other lines
        Click(m_page, SplitControl::RemoveTime);
        QCOMPARE(Lines(m_page), (QStringList{"000:00.00", "001:00.00", "002:00.00", "003:00.00"}));

        // Removes 1:00. The 2:00 line moves up from row 2 to row 1 and takes the selection, so
        // repeated clicks remove successive lines.
        list->setCurrentRow(1);
        Click(m_page, SplitControl::RemoveTime);
        QCOMPARE(Lines(m_page), (QStringList{"000:00.00", "002:00.00", "003:00.00"}));
        QCOMPARE(SelectedRow(m_page), 1);  // the line that took its place

        // Row 2 is now 3:00. No line follows it to take its place, so the selection ends up empty
        // instead of jumping back to the line before.
        list->setCurrentRow(2);  // the last line
        Click(m_page, SplitControl::RemoveTime);
        QCOMPARE(Lines(m_page), (QStringList{"000:00.00", "002:00.00"}));
        QCOMPARE(SelectedRow(m_page), -1);

        list->clearSelection();
        Click(m_page, SplitControl::RemoveTime);  // nothing selected: nothing removed
        QCOMPARE(Lines(m_page).size(), 2);

        // Removes 2:00 and leaves the zero entry alone. The same click on row 0 that did nothing
        // at the start of this test now empties the list: the entry is protected only while other
        // lines depend on it.
        list->setCurrentRow(1);
        Click(m_page, SplitControl::RemoveTime);
        list->setCurrentRow(0);  // now alone, the zero entry goes too
        Click(m_page, SplitControl::RemoveTime);
        QVERIFY(Lines(m_page).isEmpty());
    }

    void ClearEmptiesTheList() {
        TypeTime(QStringLiteral("1:00"));
        TypeTime(QStringLiteral("2:00"));
        Click(m_page, SplitControl::ClearList);
        QVERIFY(Lines(m_page).isEmpty());
        // The widget and the records are separate, so both are checked; a cleared display over
        // surviving records would still send cut points to the split.
        QCOMPARE(m_page->Durations().Count(), 0);
    }

    void ChoosingASourceEmptiesTheListOnlyWhenAccepted_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        // Compared only in rows that expect a message; the 0 in the other rows is never looked at.
        QTest::addColumn<int>("icon");
        QTest::newRow("constant bit rate") << "cbr" << true << QString() << 0;
        QTest::newRow("variable bit rate")
            << "xing" << false
            << QStringLiteral("Le fichier mp3 que vous voulez découper ne peut l'être parce qu'il est un "
                              "fichier bitrate VBR .  Utilsez seulement des mp3 à bitrate fixe .")
            << int(app::MessageIcon::Warning);
        QTest::newRow("no frame")
            << "empty" << false
            << QStringLiteral("Le fichier choisi n'a pas la bonne taille, et corrompu ou ne peut être "
                              "ouvert illico .")
            << int(app::MessageIcon::Information);
        // A file that cannot be opened is refused without any message, unlike the empty file
        // above, which opens but holds no frame.
        QTest::newRow("cannot be opened") << "missing" << false << QString() << 0;
    }

    // A refused file leaves the previous source loaded, with its list.
    void ChoosingASourceEmptiesTheListOnlyWhenAccepted() {
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        QFETCH(int, icon);
        // Loads a 128 kbps source first, so that there is something to lose. The accepted file
        // below has another rate, which lets the bit-rate label tell which of the two is loaded.
        const QString previous = WriteSource("previous.mp3", 40);
        ChooseSourceFile(previous);
        QCOMPARE(Find<QLineEdit>(m_page, SplitControl::SourceEdit)->text(), previous);
        // Puts two lines in the list, the zero entry and 0:01, so that emptying it and keeping it
        // can be told apart.
        TypeTime(QStringLiteral("0:01"));
        // Drops anything shown while the first source was loaded, so the count below concerns the
        // second choice only.
        m_dialogs->messages.clear();

        QString path;
        if (kind == "cbr") {
            HeaderFields fields;
            fields.bitRateIndex = 11;  // 192 kbps
            WriteFileBytes(*m_scratch / "next.mp3", CbrStream(fields, 20));
            path = QString::fromStdString((*m_scratch / "next.mp3").string());
        } else if (kind == "xing") {
            // One frame carrying the Xing mark, which by convention announces a variable bit rate;
            // the file needs no audio after it to be refused.
            WriteFileBytes(*m_scratch / "vbr.mp3", InfoFrame(HeaderFields{}, "Xing"));
            path = QString::fromStdString((*m_scratch / "vbr.mp3").string());
        } else if (kind == "empty") {
            WriteFileBytes(*m_scratch / "empty.mp3", Bytes{});
            path = QString::fromStdString((*m_scratch / "empty.mp3").string());
        } else {
            // Nothing is written under this name, so the path leads to no file.
            path = QString::fromStdString((*m_scratch / "missing.mp3").string());
        }
        ChooseSourceFile(path);

        // Accepted: the old cut points belong to another recording, so the list is emptied.
        // Refused: list, source path and bit rate must all still be those of the previous file,
        // with no half-made change.
        QCOMPARE(Lines(m_page), accepted ? QStringList{} : (QStringList{"000:00.00", "000:01.00"}));
        QCOMPARE(Find<QLineEdit>(m_page, SplitControl::SourceEdit)->text(), accepted ? path : previous);
        QCOMPARE(Find<QLabel>(m_page, SplitControl::BitRate)->text(),
                 accepted ? QStringLiteral("Bit Rate: 192 kbps") : QStringLiteral("Bit Rate: 128 kbps"));
        if (message.isEmpty()) {
            QVERIFY(m_dialogs->messages.isEmpty());
        } else {
            QCOMPARE(m_dialogs->messages.size(), 1);
            QCOMPARE(m_dialogs->messages[0].text, message);
            QCOMPARE(int(m_dialogs->messages[0].icon), icon);
            QCOMPARE(m_dialogs->messages[0].owner, nullptr);  // the analysis's box has no owner
        }
        // The chooser has been opened twice by now, and back() is the call made for the second
        // file.
        const ChooserCall& call = m_dialogs->choosers.back();
        QCOMPARE(call.kind, QStringLiteral("open"));
        QCOMPARE(call.title, QStringLiteral("Sélection  Fichier source"));
        QCOMPARE(call.filter, QStringLiteral("MP3 Files (*.mp3)"));
        QCOMPARE(call.owner, m_page);
    }

    void CancellingTheSourceChooserKeepsTheList() {
        TypeTime(QStringLiteral("1:00"));
        Click(m_page, SplitControl::ChooseSource);  // no answer queued: cancelled
        QCOMPARE(Lines(m_page), (QStringList{"000:00.00", "001:00.00"}));
        QVERIFY(Find<QLineEdit>(m_page, SplitControl::SourceEdit)->text().isEmpty());
    }

    void DroppedMp3IsChosenAsSource() {
        const QString source = WriteSource("dropped.mp3", 40);
        WriteFileBytes(*m_scratch / "notes.txt", Bytes{1, 2, 3});
        TypeTime(QStringLiteral("1:00"));

        // Sends the page a drag-enter event and then a drop, with no real mouse drag. sendEvent()
        // delivers at once, so the data and events can live on the stack. The result is the page's
        // answer to the enter event alone.
        auto drop = [&](const QString& path) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(path)});
            const QPoint at = Find(m_page, SplitControl::DurationList)->geometry().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(m_page, &enter);
            QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(m_page, &dropped);
            return enter.isAccepted();
        };
        // The drop is sent even though the enter event was refused, so this also checks that a
        // stray drop of another file type changes nothing: the zero entry and 1:00 remain.
        QVERIFY(!drop(QString::fromStdString((*m_scratch / "notes.txt").string())));
        QCOMPARE(Lines(m_page).size(), 2);
        QVERIFY(drop(source));
        QCOMPARE(Find<QLineEdit>(m_page, SplitControl::SourceEdit)->text(), source);
        QVERIFY(Lines(m_page).isEmpty());
    }

    void FolderGetsOneSeparator_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("shown");
        QTest::newRow("folder") << "/home/pistes" << "/home/pistes/";
        // The path already ends in a separator, so none is added; "//" would be wrong.
        QTest::newRow("root") << "/" << "/";
        // An empty answer means the chooser was cancelled. The folder chosen just before,
        // "/avant", then stays, shown with its separator.
        QTest::newRow("cancelled") << "" << "/avant/";
    }

    void FolderGetsOneSeparator() {
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        // A first choice that succeeds in every row, so the cancelled row has an earlier folder to
        // preserve.
        m_dialogs->folderAnswers.enqueue(QStringLiteral("/avant"));
        Click(m_page, SplitControl::ChooseFolder);
        m_dialogs->folderAnswers.enqueue(chosen);
        Click(m_page, SplitControl::ChooseFolder);
        QCOMPARE(Find<QLineEdit>(m_page, SplitControl::FolderEdit)->text(), shown);
        QCOMPARE(m_dialogs->choosers.back().title,
                 QStringLiteral("Choisissez le répertoire où sera créé le fichier final ."));
        QCOMPARE(m_dialogs->choosers.back().owner, m_page);
    }

    void MissingFieldsWarnBeforeAnyRun() {
        // The template has its default text at this point, so the source is the only thing
        // missing. The next click reverses the case: a source is loaded and the template is blank.
        Click(m_page, SplitControl::Action);  // no source
        ChooseSourceFile(WriteSource("source.mp3", 40));
        Find<QLineEdit>(m_page, SplitControl::TemplateEdit)->clear();
        Click(m_page, SplitControl::Action);  // no template
        QCOMPARE(m_dialogs->messages.size(), 2);
        for (const ShownMessage& message : m_dialogs->messages) {
            QCOMPARE(message.text, kFieldsWarning);
            QCOMPARE(message.icon, app::MessageIcon::Warning);
            QCOMPARE(message.owner, m_page);
        }
        QCOMPARE(Find<QPushButton>(m_page, SplitControl::Action)->text(), QStringLiteral("Créer pistes"));
        // The fields are checked before any thread is started, so no worker may exist after the
        // two refused clicks.
        QCOMPARE(gui::RunningWorkers(), 0);
    }

    void FieldsInfoShowsTheFieldsWithNoIcon() {
        Click(m_page, SplitControl::FieldsInfo);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text,
                 QStringLiteral("Les différents champs possibles sont :  \n\n%file%\t  Fichier source qui "
                                "sera découpé\n%track%\t  Numéro piste courant\n%artist%\t  Nom artiste\n"
                                "%title%\t  Titre chanson\n\nLes champs '%artist%' et '%title%' sont "
                                "utilisés en important fichier .CUE, ou manuellement en double cliquant "
                                "sur la piste ou bouton 'Nommer piste' "));
        QCOMPARE(m_dialogs->messages[0].icon, app::MessageIcon::None);
        QCOMPARE(m_dialogs->messages[0].owner, m_page);
    }

    void TrackInfoDialogEditsTheLineDoubleClicked_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("stored");
        QTest::newRow("OK") << "ok" << true;
        QTest::newRow("Enter") << "enter" << true;
        QTest::newRow("Annuler") << "cancel" << false;
        QTest::newRow("Escape") << "escape" << false;
    }

    void TrackInfoDialogEditsTheLineDoubleClicked() {
        QFETCH(QString, how);
        QFETCH(bool, stored);
        TypeTime(QStringLiteral("1:00"));
        TypeTime(QStringLiteral("2:00"));
        // Written straight into the record, so the dialog must read its starting texts from there.
        // Row 1 is the 1:00 line, as row 0 is the zero entry.
        m_page->Durations().SetTrackInfo(1, "Old artist", "Old title");
        auto* list = Find<QListWidget>(m_page, SplitControl::DurationList);
        // Longer than the 100 characters the title edit accepts; the surplus 50 must be dropped.
        const QString longText(150, QLatin1Char('x'));

        WithModalDialog(
            [&] {
                // visualItemRect() answers in the viewport's coordinates, so the mouse events go
                // to viewport() and not to the list widget itself.
                const QRect line = list->visualItemRect(list->item(1));
                // A plain click comes first, as with a real mouse, where the first press selects
                // the line before the double click is recognised.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line.center());
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, line.center());
            },
            [&](QDialog* dialog) {
                auto* artist = Find<QLineEdit>(dialog, TrackInfoControl::ArtistEdit);
                auto* title = Find<QLineEdit>(dialog, TrackInfoControl::TitleEdit);
                QCOMPARE(artist->text(), QStringLiteral("Old artist"));
                QCOMPARE(title->text(), QStringLiteral("Old title"));
                QCOMPARE(dialog->windowTitle(), QString());
                artist->setText(QStringLiteral("Ms Ünïcode"));
                title->clear();
                // Typed key by key so that the edit's limit acts as it does for a user, and after
                // clear() so the old title does not use up part of it.
                QTest::keyClicks(title, longText);  // more than the edit takes
                QCOMPARE(title->text().size(), 100);
                if (how == "ok") {
                    // Control 1 accepts the dialog and control 2 cancels it; Return and Escape
                    // must have the same two effects from inside an edit.
                    Click(dialog, 1);
                } else if (how == "enter") {
                    QTest::keyClick(title, Qt::Key_Return);
                } else if (how == "cancel") {
                    Click(dialog, 2);
                } else {
                    QTest::keyClick(title, Qt::Key_Escape);
                }
            });

        // Read after the dialog has closed, so these are the final values. Both fields are stored
        // together or not at all: a cancelled dialog leaves the old artist and the old title.
        const cuts::CutPoint& record = m_page->Durations().Line(1);
        QCOMPARE(QString::fromStdString(record.artist),
                 stored ? QStringLiteral("Ms Ünïcode") : QStringLiteral("Old artist"));
        QCOMPARE(QString::fromStdString(record.title),
                 stored ? QString(100, QLatin1Char('x')) : QStringLiteral("Old title"));
        // Naming a track must touch neither the times nor the neighbouring records.
        QCOMPARE(Lines(m_page), (QStringList{"000:00.00", "001:00.00", "002:00.00"}));
        QCOMPARE(m_page->Durations().Line(0).artist, std::string());
    }

    // Delete on the list is "Retirer Durée", F2 is "Nommer piste".
    void ListKeysPressTheirButtons() {
        TypeTime(QStringLiteral("1:00"));
        TypeTime(QStringLiteral("2:00"));
        auto* list = Find<QListWidget>(m_page, SplitControl::DurationList);
        // The keys belong to the list, so it gets the focus and a current row, as it would after a
        // user's click.
        list->setFocus();
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(Lines(m_page), (QStringList{"000:00.00", "002:00.00"}));
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_Delete);  // the zero entry stays, as with the button
        QCOMPARE(Lines(m_page), (QStringList{"000:00.00", "002:00.00"}));

        list->setCurrentRow(1);
        WithModalDialog([&] { QTest::keyClick(list, Qt::Key_F2); },
                        [&](QDialog* dialog) {
                            Find<QLineEdit>(dialog, TrackInfoControl::ArtistEdit)->setText(QStringLiteral("Artiste"));
                            Click(dialog, 1);
                        });
        QCOMPARE(QString::fromStdString(m_page->Durations().Line(1).artist), QStringLiteral("Artiste"));
    }

    // The bit-rate label's tooltip tells the source's duration, sampling rate
    // and channel mode.
    void BitRateLabelTellsTheSourceFormat_data() {
        QTest::addColumn<int>("samplingIndex");
        QTest::addColumn<int>("channelMode");
        QTest::addColumn<QString>("toolTip");
        // 1000 frames of 417 (44.1 kHz) or 384 bytes (48 kHz), counted as the split counts
        // them: 160 bytes a hundredth at 128 kbps.
        QTest::newRow("44.1 kHz joint stereo")
            << 0 << 1 << QStringLiteral("Durée : 000:26.06\nÉchantillonnage : 44100 Hz\nCanaux : stéréo joint");
        // Checked by hand: 1000 × 384 = 384000 bytes, and 384000 / 160 = 2400 hundredths, or 24.00
        // s. The row above gives 417000 / 160 = 2606.25, cut to 26.06 s. That figure follows from
        // the byte count, not from the playing time of 1000 frames at 44.1 kHz, about 26.12 s.
        QTest::newRow("48 kHz mono")
            << 1 << 3 << QStringLiteral("Durée : 000:24.00\nÉchantillonnage : 48000 Hz\nCanaux : mono");
    }

    void BitRateLabelTellsTheSourceFormat() {
        QFETCH(int, samplingIndex);
        QFETCH(int, channelMode);
        QFETCH(QString, toolTip);
        HeaderFields fields;
        fields.samplingIndex = samplingIndex;
        fields.channelMode = channelMode;
        WriteFileBytes(*m_scratch / "format.mp3", CbrStream(fields, 1000, false));
        ChooseSourceFile(QString::fromStdString((*m_scratch / "format.mp3").string()));
        auto* label = Find<QLabel>(m_page, SplitControl::BitRate);
        QCOMPARE(label->text(), QStringLiteral("Bit Rate: 128 kbps"));
        QCOMPARE(label->toolTip(), toolTip);
    }

    // A named track's line says its name when the pointer rests on it.
    void NamedLinesShowTheirNameAsToolTip() {
        TypeTime(QStringLiteral("1:00"));
        TypeTime(QStringLiteral("2:00"));
        TypeTime(QStringLiteral("3:00"));
        m_page->Durations().SetTrackInfo(1, "Artiste", "Titre");
        // With no artist the tooltip is the title alone, without the dash that joins the two.
        m_page->Durations().SetTrackInfo(2, "", "Seul titre");
        // The names were set on the records directly, behind the widget's back, so the lines have
        // to be shown again before their tooltips can be read.
        m_page->ShowDurationList();
        auto* list = Find<QListWidget>(m_page, SplitControl::DurationList);
        QCOMPARE(list->item(0)->toolTip(), QString());
        QCOMPARE(list->item(1)->toolTip(), QStringLiteral("Artiste \u2013 Titre"));
        QCOMPARE(list->item(2)->toolTip(), QStringLiteral("Seul titre"));
        QCOMPARE(list->item(3)->toolTip(), QString());

        // The other path: naming through the dialog must update the tooltip by itself, with no
        // call to ShowDurationList() here.
        list->setCurrentRow(3);
        WithModalDialog([&] { Click(m_page, SplitControl::NameTrack); },
                        [&](QDialog* dialog) {
                            Find<QLineEdit>(dialog, TrackInfoControl::ArtistEdit)->setText(QStringLiteral("Ms Ünïcode"));
                            Click(dialog, 1);
                        });
        QCOMPARE(list->item(3)->toolTip(), QStringLiteral("Ms Ünïcode"));
    }

    void NameTrackWithNoSelectionDoesNothing() {
        TypeTime(QStringLiteral("1:00"));
        Find<QListWidget>(m_page, SplitControl::DurationList)->clearSelection();
        bool opened = false;
        // If a dialog does open, this closes it, so a failure is reported instead of leaving the
        // test stuck in the dialog's loop.
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = true;
                modal->close();
            }
        });
        Click(m_page, SplitControl::NameTrack);
        // With no dialog there was no nested event loop during the click, so the timer may still
        // be waiting. It has to fire here, while `opened` is still in scope.
        QCoreApplication::processEvents();
        QVERIFY(!opened);
    }

    void GrabbedPositionsBecomeCutPoints_data() {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QStringList>("lines");
        // 754321 ms is 12 min 34.321 s; the last digit is cut off, giving 012:34.32.
        QTest::newRow("754321 ms") << qint64(754321) << QStringList{"000:00.00", "012:34.32"};
        // 1040 ms is exactly 1.04 s, yet the expected line is 000:01.03. The row pins that result,
        // so a change to the conversion's arithmetic shows up here.
        QTest::newRow("1040 ms one hundredth low") << qint64(1040) << QStringList{"000:00.00", "000:01.03"};
        QTest::newRow("already listed") << qint64(2000) << QStringList{"000:00.00", "000:02.00"};
        // Exactly 1000 minutes, one more than the three digits of a line's minutes can show, so
        // the position is not added.
        QTest::newRow("1000 minutes") << qint64(60'000'000) << QStringList{"000:00.00", "000:02.00"};
        QTest::newRow("below -1") << qint64(-5) << QStringList{"000:00.00", "000:02.00"};
        QTest::newRow("beyond 32 bits") << qint64(754321) << QStringList{"000:00.00", "000:02.00"};
    }

    void GrabbedPositionsBecomeCutPoints() {
        QFETCH(qint64, milliseconds);
        QFETCH(QStringList, lines);
        auto* edit = Find<QLineEdit>(m_page, SplitControl::TimeEdit);
        // Derived from the expected lines: a row that still lists 000:02.00 expects the grab to
        // add nothing. Those rows first get 0:02 typed in, so that there is a list to leave
        // untouched.
        const bool refused = lines.contains(QStringLiteral("000:02.00"));
        if (refused) {
            TypeTime(QStringLiteral("0:02"));
        }
        // Makes 4295721617 ms, some 71595 minutes and so out of range. Cut to 32 bits it would be
        // 754321 again and would wrongly add 012:34.32, the line of the first row.
        if (QTest::currentDataTag() == QByteArray("beyond 32 bits")) {
            milliseconds += qint64(1) << 32;
        }
        edit->setText(QStringLiteral("5:00"));  // typed, not yet added
        Click(m_page, SplitControl::Grab);
        // The click only sends a request to the player. The position arrives separately through
        // Answer(), and nothing is added before that.
        QCOMPARE(m_player->requests, 1);
        m_player->Answer(milliseconds);
        QCOMPARE(Lines(m_page), lines);
        // An added position also clears the edit, even though the 5:00 waiting there was not the
        // time added; a refused one leaves that text alone.
        QCOMPARE(edit->text(), refused ? QStringLiteral("5:00") : QString());
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void GrabWithNoPlayerWarns() {
        Click(m_page, SplitControl::Grab);
        // The player's other possible reply: no position, only word that it is not there. That
        // gives a warning, while an unusable position in the test above is dropped in silence.
        m_player->Absent();
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text,
                 QStringLiteral("Winamp n'est pas en utilisation ou n'est pas trouvé  ."));
        QCOMPARE(m_dialogs->messages[0].icon, app::MessageIcon::Warning);
        QCOMPARE(m_dialogs->messages[0].owner, m_page);
        QVERIFY(Lines(m_page).isEmpty());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file has to be included
// after the class because Q_OBJECT is used in a .cpp file here, so its generated code has no
// header to go with.
QTEST_MAIN(SplitPageTest)
#include "split_page_test.moc"
