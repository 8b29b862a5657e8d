// The window as a whole: its tabs and pages, the property list, closing, the
// keyboard, the help and about pages, and the room every text has.
#include <QCheckBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTextCursor>
#include <QUrl>
#include <memory>

#include "gui/window/about_page.h"
#include "gui/common/controls.h"
#include "gui/window/help_page.h"
#include "gui/window/main_window.h"
#include "gui/window/window_controls.h"
#include "gui/join/join_controls.h"
#include "gui/join/join_page.h"
#include "gui/split/split_controls.h"
#include "gui/split/split_page.h"
#include "page_test_support.h"

using namespace coupilo;
using namespace coupilo::test;

// Catches the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // In order of arrival, so a link opened twice would show as two entries.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name, given as a string. It must stay a slot that takes
    // one QUrl, and renaming it means changing that string too, with no help from the compiler.
    void Open(const QUrl& url) { opened.append(url); }
};

// This class builds its window by hand because its tests also look into the property list the
// window registers its pages in. init() and cleanup() surround each test and each data row, so
// tab, focus and list start afresh. The keyboard tests depend on the window being active: they
// send keys to whatever QApplication::focusWidget() returns and then see where the focus went.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // The head of a linked list. The pages are the entries that follow it, reached through next.
    app::PropertyList* m_properties = nullptr;
    // The window is given a reference to this object, so it has to outlive the window.
    RecordingDialogs* m_dialogs = nullptr;
    gui::MainWindow* m_window = nullptr;

    // Returns every page on show instead of the first, so that a comparison with a one-page list
    // catches two pages shown together as well as none. isVisible() also needs the window itself
    // to be shown, which init() sees to.
    QList<QWidget*> VisiblePages() const {
        QList<QWidget*> shown;
        for (int i = 0; i < 4; ++i) {
            if (m_window->Page(i)->isVisible()) {
                shown.append(m_window->Page(i));
            }
        }
        return shown;
    }

private slots:
    // Builds in the order of dependence: list, dialogs, then the window that receives both. A fake
    // player position stands in for a real player, so no test needs one running.
    void init() {
        m_properties = app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
        m_dialogs = new RecordingDialogs();
        m_window = new gui::MainWindow(m_properties, *m_dialogs, std::make_unique<FakePlayerPosition>());
        m_window->show();
        // Without an active window QApplication::focusWidget() is null and the focus tests could
        // not work. When this check fails Qt Test skips the test but still calls cleanup().
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    // The reverse of init(): the window goes first, since it was handed both the dialogs and the
    // list.
    void cleanup() {
        delete m_window;
        delete m_dialogs;
        app::DestroyPropertyList(m_properties);
    }

    void StartsOnTheSplitPage() {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("MP3 Coupilo v1.5"));
        QTabBar* tabs = m_window->TabBar();
        // The enum value is cast because QCOMPARE needs the same type on both sides.
        QCOMPARE(gui::ControlId(tabs), int(gui::WindowControl::TabControl));
        QCOMPARE(tabs->count(), 4);
        const QStringList labels{"Scier", "Unir", "Aide", "Info"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tabs->tabText(i), labels[i]);
        }
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(VisiblePages(), QList<QWidget*>{m_window->Split()});
        QCOMPARE(m_window->QuitButton()->text(), QStringLiteral("Quitter"));
        // Fixed size: it cannot be resized.
        QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    }

    // The same four pages have to come out by property key, by tab index and by named accessor,
    // and be children of the window.
    void PagesAreFoundThroughTheList() {
        QWidget* expected[] = {m_window->Split(), m_window->Join(), m_window->Help(), m_window->About()};
        for (int i = 0; i < 4; ++i) {
            // The keys are consecutive and follow the tab order, so page i has key KEY_SPLIT_PAGE
            // + i: the help page, index 2, is key 6. A new key between them would break this sum.
            QCOMPARE(static_cast<QWidget*>(app::FindProperty(m_properties, app::KEY_SPLIT_PAGE + i)),
                     expected[i]);
            QCOMPARE(m_window->Page(i), expected[i]);
            QCOMPARE(expected[i]->parentWidget(), m_window);
        }
        // Head, then keys 4 to 7 in that order, with their names.
        const char* names[] = {"Scier Apercu", "Mêler Apercu", "Aide Apercu", "About Window"};
        // The walk starts after the head, which is not a page.
        app::PropertyEntry* entry = m_properties->next;
        for (int i = 0; i < 4; ++i, entry = entry->next) {
            QVERIFY(entry != nullptr);
            QCOMPARE(entry->key, app::KEY_SPLIT_PAGE + i);
            QCOMPARE(QString::fromUtf8(entry->name), QString::fromUtf8(names[i]));
            // There is no release function because the pages are children of the window and Qt
            // deletes them with it; a release here would free them twice.
            QVERIFY(entry->release == nullptr);
        }
        // The fourth page ends the list, so nothing else has been registered.
        QVERIFY(entry == nullptr);
    }

    void EachTabShowsExactlyItsPage_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("Scier") << 0;
        QTest::newRow("Unir") << 1;
        QTest::newRow("Aide") << 2;
        QTest::newRow("Info") << 3;
    }

    void EachTabShowsExactlyItsPage() {
        QFETCH(int, index);
        // Starts from another tab so that the click is a real change: row 0 first goes to tab 1,
        // the other rows to tab 0.
        m_window->TabBar()->setCurrentIndex(index == 0 ? 1 : 0);
        QTest::mouseClick(m_window->TabBar(), Qt::LeftButton, {},
                          m_window->TabBar()->tabRect(index).center());
        QCOMPARE(m_window->TabBar()->currentIndex(), index);
        QCOMPARE(VisiblePages(), QList<QWidget*>{m_window->Page(index)});
        QCOMPARE(m_window->CurrentPage(), m_window->Page(index));
        // The focus has to land inside the new page. Left on the tab bar or on a hidden page, it
        // would make the next key press act in the wrong place.
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        QVERIFY(m_window->Page(index)->isAncestorOf(QApplication::focusWidget()));

        // The tab already chosen, chosen again, changes nothing.
        QTest::mouseClick(m_window->TabBar(), Qt::LeftButton, {},
                          m_window->TabBar()->tabRect(index).center());
        QCOMPARE(VisiblePages(), QList<QWidget*>{m_window->Page(index)});
    }

    void QuitAndCloseBoxBothCloseTheWindow_data() {
        QTest::addColumn<bool>("button");
        QTest::newRow("Quitter") << true;
        QTest::newRow("close box") << false;
    }

    void QuitAndCloseBoxBothCloseTheWindow() {
        QFETCH(bool, button);
        if (button) {
            QTest::mouseClick(m_window->QuitButton(), Qt::LeftButton);
        } else {
            QCloseEvent closeBox;  // what the window manager's close box sends
            // The event goes to the QWindow behind the widget, which is where a close from the
            // window system arrives, and Qt passes it on to the widget from there.
            QApplication::sendEvent(m_window->windowHandle(), &closeBox);
        }
        // Hidden and closed for good: with no other window the loop ends (the
        // exit code is checked on the program itself).
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_window->testAttribute(Qt::WA_WState_Hidden));
    }

    // Each list begins with the control the test focuses itself and ends with the page's last
    // stop. A control added to a page that takes Tab needs its place here.
    void TabKeyFollowsTheFormOrder_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QList<int>>("order");
        using S = gui::SplitControl;
        using J = gui::JoinControl;
        QTest::newRow("split page")
            << 0 << QList<int>{S::SourceEdit, S::ChooseSource, S::TemplateEdit, S::FieldsInfo,
                               S::ChooseFolder, S::FolderEdit, S::DurationList, S::TimeEdit,
                               S::AddTime, S::Grab, S::ImportCue, S::ExportCue, S::NameTrack,
                               S::RemoveTime, S::ClearList, S::Action, S::EqualSegmentsBox,
                               // the silence search's, after the form's
                               S::DetectSilences, S::SilenceSettings,
                               // then the option boxes below the page, and the waveform's
                               S::GaplessBox, S::TagTracksBox, S::WaveformBox};
        QTest::newRow("join page")
            << 1 << QList<int>{J::DestinationEdit, J::ChooseDestination, J::JoinList, J::AddFiles,
                               J::RemoveFile, J::ClearList, J::Action, J::GaplessBox};
    }

    void TabKeyFollowsTheFormOrder() {
        QFETCH(int, tab);
        QFETCH(QList<int>, order);
        m_window->TabBar()->setCurrentIndex(tab);
        QWidget* page = m_window->Page(tab);
        QWidget* first = gui::FindControl(page, order.front());
        first->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), first);
        QList<int> visited;
        for (int i = 0; i < order.size(); ++i) {
            // The control is noted before the key is pressed, so the first entry is the one given
            // focus above. The Tab pressed on the last control leaves the page, and
            // TabCyclesThroughQuitAndTheTabBar checks where that goes.
            visited.append(gui::ControlId(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // Compared once at the end, so a wrong stop is judged against the whole order.
        QCOMPARE(visited, order);
    }

    // Past a page's last control Tab goes on to "Quitter", then the tab bar, then
    // back into the page; Shift+Tab runs the same cycle backwards.
    void TabCyclesThroughQuitAndTheTabBar_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("split page")
            << 0 << int(gui::SplitControl::SourceEdit) << int(gui::SplitControl::WaveformBox);
        QTest::newRow("join page")
            << 1 << int(gui::JoinControl::DestinationEdit) << int(gui::JoinControl::GaplessBox);
    }

    void TabCyclesThroughQuitAndTheTabBar() {
        QFETCH(int, tab);
        QFETCH(int, first);
        QFETCH(int, last);
        m_window->TabBar()->setCurrentIndex(tab);
        QWidget* page = m_window->Page(tab);
        QWidget* lastControl = gui::FindControl(page, last);
        lastControl->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), lastControl);
        // From the page's last control: "Quitter", the tab bar, then the first control, where the
        // backward run starts.
        const QList<QWidget*> forward{m_window->QuitButton(), m_window->TabBar(),
                                      gui::FindControl(page, first)};
        for (QWidget* expected : forward) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
        const QList<QWidget*> backward{m_window->TabBar(), m_window->QuitButton(), lastControl};
        for (QWidget* expected : backward) {
            // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
            // set; a plain Key_Tab with Shift would not be what a keyboard sends.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
    }

    // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp switch tabs from
    // anywhere in the window, in a cycle, as in other tabbed programs.
    void CtrlKeysSwitchTabs_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QList<int>>("tabs");
        const int ctrl = int(Qt::ControlModifier);
        const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
        // Every list starts from tab 0 and takes four steps, so it goes once round: forward 1, 2,
        // 3 and back to 0, backward 3, 2, 1 and 0. The wrap is thus tested in both directions.
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << QList<int>{1, 2, 3, 0};
        QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << ctrlShift << QList<int>{3, 2, 1, 0};
        QTest::newRow("Ctrl+PageDown") << int(Qt::Key_PageDown) << ctrl << QList<int>{1, 2, 3, 0};
        QTest::newRow("Ctrl+PageUp") << int(Qt::Key_PageUp) << ctrl << QList<int>{3, 2, 1, 0};
    }

    void CtrlKeysSwitchTabs() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QList<int>, tabs);
        // An edit field is the starting point because it handles keys itself, and the shortcuts
        // must work from there too.
        QWidget* edit = gui::FindControl(m_window->Split(), gui::SplitControl::TemplateEdit);
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        for (int expected : tabs) {
            // The key goes to the widget that has the focus now, which changes with each page, so
            // the shortcut is tried from inside all four pages.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(m_window->TabBar()->currentIndex(), expected);
            QCOMPARE(VisiblePages(), QList<QWidget*>{m_window->Page(expected)});
            // The focus may rest on the page itself, and isAncestorOf() is false for a widget and
            // itself, hence the second condition.
            QVERIFY(m_window->Page(expected)->isAncestorOf(QApplication::focusWidget())
                    || QApplication::focusWidget() == m_window->Page(expected));
        }
    }

    void ArrowKeysMoveBetweenButtons() {
        QWidget* grab = gui::FindControl(m_window->Split(), gui::SplitControl::Grab);
        grab->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), grab);
        QList<int> visited;
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) {
            QTest::keyClick(QApplication::focusWidget(), key);
            // Noted after each key, unlike in the Tab test: from Grab, Down gives ImportCue, Down
            // again ExportCue, and Up returns to ImportCue.
            visited.append(gui::ControlId(QApplication::focusWidget()));
        }
        QCOMPARE(visited, (QList<int>{gui::SplitControl::ImportCue, gui::SplitControl::ExportCue,
                                     gui::SplitControl::ImportCue}));
    }

    void HelpIsReadOnlyFromTheTopAndNeverSelected() {
        m_window->TabBar()->setCurrentIndex(2);
        QPlainTextEdit* text = m_window->Help()->HelpText();
        QVERIFY(text->isReadOnly());
        const QStringList lines = text->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines[0], QStringLiteral("MP3 Coupilo v1.5 (Build Version 1.52)"));
        // The underline has to be as long as the title, 37 dashes for 37 characters, so a new
        // version text needs its dashes adjusted.
        QCOMPARE(lines[1], QString(lines[0].size(), QLatin1Char('-')));
        const QString all = text->toPlainText();
        // Headings, field names, time formats and limits the help must mention. They are searched
        // for anywhere in the text, so their order is not checked.
        for (const char* heading :
             {"[ DECOUPER DES MP3 ]", "--Fichier Source--", "--Fichier de Destination--",
              "--Nommer une piste--", "--Dossier de Destination--", "--Liste des Durées de pistes--",
              "--Grab Winamp Position--", "--Découper en segments égaux--",
              "--Importer Durées de pistes d'un fichier .Cue--",
              "--Exporter Durées de pistes dans un fichier .Cue--", "[ RECOLLER DES FICHIER MP3 ]",
              "--Pistes à joindre--", "--Ajouter--", "--Enlever--", "--Pistes sans coupure--",
              "--Etiqueter les pistes--", "--Trame Info pour le fichier joint--", "Mix- %track% - %artist% - %title%",
              "mmm:ss.pp (minutes:secondes.millisecondes)", "4:00.00", "10:00.00", "MPRIS",
              "--Détecter les silences--", "Réglages…"}) {
            QVERIFY2(all.contains(QString::fromUtf8(heading)), heading);
        }

        // Selected and scrolled away, then shown again: back to the top, no selection.
        text->selectAll();
        // The view is put at the far end with everything selected, so that the checks after the
        // return cannot pass merely because nothing had changed.
        text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
        m_window->TabBar()->setCurrentIndex(0);
        m_window->TabBar()->setCurrentIndex(2);
        QVERIFY(!text->textCursor().hasSelection());
        QCOMPARE(text->textCursor().position(), 0);
        QCOMPARE(text->verticalScrollBar()->value(), 0);

        // Typed keys must leave the text exactly as it was read before.
        QTest::keyClicks(text, QStringLiteral("abc"));
        QCOMPARE(text->toPlainText(), all);
    }

    void AboutLinkOpensTheMakersPage() {
        m_window->TabBar()->setCurrentIndex(3);
        gui::AboutPage* about = m_window->About();
        gui::LinkLabel* link = about->Link();
        QCOMPARE(gui::ControlId(link), int(gui::WindowControl::MakerLink));
        QVERIFY(!link->text().isEmpty());
        QCOMPARE(link->text(), gui::AboutPage::MakerUrl());
        QVERIFY(link->font().underline());
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(!link->autoFillBackground());

        UrlCatcher catcher;
        const QUrl url(gui::AboutPage::MakerUrl());
        // Takes over the URL's scheme for the length of the clicks, so that no browser opens. The
        // slot is named by a string and is called on the catcher.
        QDesktopServices::setUrlHandler(url.scheme(), &catcher, "Open");
        // A click in the bottom left corner of the page shows that the link reacts and not the
        // page around it.
        QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(5, about->height() - 5));  // beside it
        QVERIFY(catcher.opened.isEmpty());
        QTest::mouseClick(link, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(url.scheme());
        // The whole list is compared, so one click must open the address exactly once.
        QCOMPARE(catcher.opened, QList<QUrl>{url});

        auto* group = about->findChild<QGroupBox*>();
        QVERIFY(group != nullptr);
        QCOMPARE(group->title(), QStringLiteral("A propos de MP3 Coupilo"));
        QStringList centred;
        for (QLabel* label : about->findChildren<QLabel*>()) {
            // Alignment is a set of flags, so the horizontal part is masked out and vertical flags
            // do not matter. Labels without text, such as one that holds a picture, are passed
            // over.
            if (label->alignment() & Qt::AlignHCenter && !label->text().isEmpty()) {
                centred.append(label->text());
            }
        }
        QVERIFY(centred.contains(QStringLiteral("MP3 Coupilo v1.5")));
        auto* icon = about->findChild<QLabel*>(QStringLiteral("programIcon"));
        QVERIFY(icon != nullptr && !icon->pixmap().isNull());
        // Two pixels of play allow for the rounding when the icon or the page has an odd width.
        QVERIFY(qAbs(icon->geometry().center().x() - about->width() / 2) <= 2);
    }

    // With the fonts of the machine running the test: every label, button, box
    // and title fits in its control, and every control inside its page.
    void NoTextIsCutOff() {
        QList<QWidget*> pages{m_window->Split(), m_window->Join(), m_window->Help(), m_window->About()};
        for (QWidget* page : pages) {
            // Both rectangles are in the window's coordinates: rect() starts at 0,0 and geometry()
            // is relative to the parent.
            QVERIFY(m_window->rect().contains(page->geometry()));
            for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // (a frame may stand one unit left of its page, as the split page's does)
                QVERIFY2(page->rect().adjusted(-3, 0, 0, 0).contains(child->geometry()),
                         qPrintable(child->objectName() + QStringLiteral(" leaves its page")));
                // Measured with the child's own font, which may differ from the page's. A widget
                // of another kind leaves the text empty, and an empty text has no width, so it
                // passes the checks below.
                const QFontMetrics metrics(child->font());
                QString text;
                int room = child->width();
                if (auto* button = qobject_cast<QPushButton*>(child)) {
                    text = button->text();
                    // Keeps 8 pixels back from the button's width, since its frame takes part of
                    // it.
                    room -= 8;
                } else if (auto* box = qobject_cast<QCheckBox*>(child)) {
                    text = box->text();
                    // The tick mark stands beside the text, so 20 pixels are kept back: a box 120
                    // wide has room for a text of 100.
                    room -= 20;
                } else if (auto* label = qobject_cast<QLabel*>(child)) {
                    text = label->text();
                }
                QVERIFY2(metrics.horizontalAdvance(text) <= room, qPrintable(text));
                // The height counts only where there is text; a thin control without any, such as
                // a line, may be lower than a row of letters.
                if (!text.isEmpty()) {
                    QVERIFY2(metrics.height() <= child->height(), qPrintable(text));
                }
            }
        }
        QVERIFY(m_window->rect().contains(m_window->QuitButton()->geometry()));
        // The longest status texts of a run fit too.
        QLabel* status = gui::Control<QLabel>(m_window->Split(), gui::SplitControl::Status);
        // Measured from the font without starting a run, so a change of font or label width shows
        // here at once.
        QVERIFY(status->fontMetrics().horizontalAdvance(QStringLiteral(" Etat : Création... [001]")) <=
                status->width());
    }
};

// As the classes with Q_OBJECT are declared in this .cpp file, the .moc include below has to
// follow them for the program to link.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
