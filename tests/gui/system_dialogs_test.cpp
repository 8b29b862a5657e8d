// The real choosers and message boxes behind the Dialogs seam: each is caught
// while it is up, checked, and dismissed.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

#include "gui/common/common_texts.h"
#include "gui/common/dialogs.h"
#include "gui/window/qt_translation.h"
#include "page_test_support.h"
#include "cuts/cue_sheet.h"

using namespace coupilo;

namespace {

// Runs `show`, which opens a modal window, and `inspect` on it once it is up;
// `inspect` must close it.
template <class Window>
void WhileShown(const std::function<void()>& show, const std::function<void(Window*)>& inspect) {
    bool seen = false;
    // Queued before show() blocks, this zero-delay callback runs from the modal window's own event
    // loop, so inspect works while show() is still on the stack. Posting it after show() would be
    // too late, since show() returns only once the window is closed.
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        // QVERIFY here returns from the lambda alone. With no modal window of type Window, seen
        // stays false and the check after show() fails too.
        QVERIFY(window != nullptr);
        // Set before inspect runs, so it records that the expected window came up, not that its
        // checks passed.
        seen = true;
        inspect(window);
    });
    show();
    QVERIFY(seen);
}

}  // namespace

// The tests share one Dialogs object and one page, and run each chooser or message box through
// WhileShown: one lambda makes the blocking call, the other examines the window and closes it,
// which lets the first go on to check the returned value.
class SystemDialogsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<gui::Dialogs> m_dialogs = gui::CreateSystemDialogs();
    // Never shown; it is the owner whose address the parentWidget() checks compare. As a widget it
    // needs the QApplication, which QTEST_MAIN creates before the test object.
    QWidget m_page;

private slots:
    // As the program does at start; the test runs under LANG=C.
    void initTestCase() { QVERIFY(gui::InstallQtFrenchTranslation(*QCoreApplication::instance())); }

    void ChoosersSpeakFrenchAndShowTheirColumns() {
        WhileShown<QFileDialog>(
            [&] { m_dialogs->OpenFile(&m_page, QStringLiteral("Source"), QString::fromUtf8(gui::kMp3Filter)); },
            [&](QFileDialog* dialog) {
                // The button box belongs to the dialog Qt draws itself; a native platform chooser
                // would offer no such child to find.
                auto* buttons = dialog->findChild<QDialogButtonBox*>();
                QVERIFY(buttons != nullptr);
                // The text may hold a mnemonic marker: "&Ouvrir" must compare equal to "Ouvrir".
                QCOMPARE(buttons->button(QDialogButtonBox::Open)->text().remove(QLatin1Char('&')),
                         QStringLiteral("Ouvrir"));
                QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
                         QStringLiteral("Annuler"));
                const QFontMetrics metrics = dialog->fontMetrics();
                // At least 100 average characters wide, or nine tenths of the screen if that is
                // less. With 8-pixel characters, a 1920-pixel screen asks for min(800, 1728) =
                // 800, and an 800-pixel one for min(800, 720) = 720.
                QVERIFY(dialog->width() >= std::min(metrics.averageCharWidth() * 100,
                                                    dialog->screen()->availableGeometry().width() * 9 / 10));
                dialog->reject();
            });
        // Built but never shown: the standard buttons get their translated text on creation, so no
        // event loop is needed.
        QMessageBox question(QMessageBox::Question, QStringLiteral("MP3 Coupilo"), QStringLiteral("?"),
                             QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(question.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Oui"));
        QCOMPARE(question.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Non"));
    }

    void MessageBoxHasTheCaptionIconAndOwner_data() {
        // Both enums travel as int, which QFETCH handles without a metatype declaration; the icon
        // is cast back when ShowMessage is called.
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("boxIcon");
        QTest::addColumn<bool>("owned");
        QTest::newRow("fields text, no icon") << int(app::MessageIcon::None) << int(QMessageBox::NoIcon) << true;
        QTest::newRow("information") << int(app::MessageIcon::Information) << int(QMessageBox::Information)
                                     << true;
        QTest::newRow("warning, no owner") << int(app::MessageIcon::Warning) << int(QMessageBox::Warning)
                                           << false;
    }

    void MessageBoxHasTheCaptionIconAndOwner() {
        QFETCH(int, icon);
        QFETCH(int, boxIcon);
        QFETCH(bool, owned);
        // Tags, a line break, a tab and a trailing space: all must reach the box unchanged.
        const QString text = QStringLiteral("Texte <b>tel quel</b>\n\t  avec tabulation ");
        WhileShown<QMessageBox>(
            [&] { m_dialogs->ShowMessage(owned ? &m_page : nullptr, text, app::MessageIcon(icon)); },
            [&](QMessageBox* box) {
                QCOMPARE(box->windowTitle(), QStringLiteral("MP3 Coupilo"));
                QCOMPARE(box->text(), text);
                // text() returns the string as set whatever the format, so only this check proves
                // that <b> is displayed literally and not taken as bold.
                QCOMPARE(box->textFormat(), Qt::PlainText);
                QCOMPARE(int(box->icon()), boxIcon);
                QCOMPARE(box->parentWidget(), owned ? &m_page : nullptr);
                QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
                box->accept();
            });
    }

    void SaveChooserAsksNoQuestionAndAddsTheSuffix() {
        WhileShown<QFileDialog>(
            [&] {
                const QString chosen =
                    m_dialogs->SaveFile(&m_page, QStringLiteral("Sélectionnez fichier final "),
                                        QString::fromUtf8(gui::kMp3Filter), QStringLiteral("mp3"),
                                        gui::OverwritePrompt::No);
                QVERIFY(chosen.isEmpty());  // cancelled
            },
            [&](QFileDialog* dialog) {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Sélectionnez fichier final "));
                QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
                QCOMPARE(dialog->defaultSuffix(), QStringLiteral("mp3"));
                // OverwritePrompt::No must turn Qt's own overwrite question off; the second
                // chooser below checks that Yes leaves it on.
                QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
                QCOMPARE(dialog->nameFilters(), QStringList{QString::fromUtf8(gui::kMp3Filter)});
                QCOMPARE(dialog->parentWidget(), &m_page);
                dialog->reject();
            });
        WhileShown<QFileDialog>(
            [&] {
                m_dialogs->SaveFile(&m_page, QStringLiteral("cue"), QString::fromUtf8(cuts::kCueFileFilter),
                                    QStringLiteral("cue"), gui::OverwritePrompt::Yes);
            },
            [&](QFileDialog* dialog) {
                QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
                // Spelled out instead of reusing the constant, so a change to kCueFileFilter shows
                // up here.
                QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Fichiers CUE (*.cue)")});
                dialog->reject();
            });
    }

    void OpenChoosersTakeExistingFiles_data() {
        QTest::addColumn<bool>("many");
        QTest::newRow("one file") << false;
        QTest::newRow("several files") << true;
    }

    void OpenChoosersTakeExistingFiles() {
        QFETCH(bool, many);
        const QString title = QStringLiteral("Sélection  Fichier source");
        WhileShown<QFileDialog>(
            [&] {
                if (many) {
                    // Cancelling is reported in two ways: OpenFiles gives a result that tests
                    // false, OpenFile an empty string.
                    QVERIFY(!m_dialogs->OpenFiles(&m_page, title, QString::fromUtf8(gui::kMp3Filter)));
                } else {
                    QVERIFY(m_dialogs->OpenFile(&m_page, title, QString::fromUtf8(gui::kMp3Filter)).isEmpty());
                }
            },
            [&](QFileDialog* dialog) {
                QCOMPARE(dialog->windowTitle(), title);
                QCOMPARE(dialog->fileMode(), many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
                QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
                dialog->reject();
            });
    }

    void FolderChooserTakesFolders() {
        const QString title = QStringLiteral("Choisissez le répertoire où sera créé le fichier final .");
        // The emptiness check runs after the second lambda has rejected the dialog, since
        // ChooseFolder returns only then.
        WhileShown<QFileDialog>([&] { QVERIFY(m_dialogs->ChooseFolder(&m_page, title).isEmpty()); },
                                [&](QFileDialog* dialog) {
                                    QCOMPARE(dialog->windowTitle(), title);
                                    QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
                                    dialog->reject();
                                });
    }
};

QTEST_MAIN(SystemDialogsTest)
#include "system_dialogs_test.moc"
