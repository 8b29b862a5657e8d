// The option of the settings dialog that takes variable-rate sources: off (the
// default), such a source is refused as ever; on, it is accepted and its bit-rate
// line gives the average rate; the choice outlives the window.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "gui/split/split_controls.h"
#include "gui/split/split_page.h"
#include "page_test_support.h"
#include "support/mp3_builder.h"

using namespace coupilo;
using namespace coupilo::test;
using gui::SplitControl;

class SplitPageVbrTest : public QObject, private WindowFixture {
    Q_OBJECT

private:
    QTemporaryDir m_settingsDir;

    QString WriteVbrSource() {
        // A Xing frame, 50 frames at 128 kbps (417 bytes), 50 at 192 kbps (626
        // bytes): 52150 bytes over 100 x 1152 / 44100 s, 159.7 kbps.
        Bytes bytes = InfoFrame(HeaderFields{}, "Xing");
        Append(bytes, CbrStream(HeaderFields{}, 50));
        Append(bytes, CbrStream(HeaderFields{.bitRateIndex = 11}, 50));
        const std::filesystem::path path = *m_scratch / "vbr.mp3";
        WriteFileBytes(path, bytes);
        return QString::fromStdString(path.string());
    }

    // Opens "Réglages…", sets the VBR box to `checked` (it shows `expected`
    // first), and presses OK.
    void SetAcceptVbr(bool expected, bool checked) {
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("acceptVbrBox"));
            QVERIFY(box != nullptr);
            QCOMPARE(box->text(), QStringLiteral("Accepter les MP3 à débit variable (VBR)"));
            QVERIFY(!box->toolTip().isEmpty());
            QCOMPARE(box->isChecked(), expected);
            box->setChecked(checked);
            seen = true;
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        });
        Click(m_window->Split(), SplitControl::SilenceSettings);
        QVERIFY(seen);
    }

    QString SourceText() { return Find<QLineEdit>(m_window->Split(), SplitControl::SourceEdit)->text(); }
    QString BitRateText() { return Find<QLabel>(m_window->Split(), SplitControl::BitRate)->text(); }

private slots:
    void initTestCase() {
        QVERIFY(m_settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        QCoreApplication::setApplicationName(QStringLiteral("mp3coupilo-vbr-test"));
    }
    void init() { OpenWindow(); }
    void cleanup() { CloseWindow(); }

    void OffRefusesOnAcceptsWithTheAverageAndTheChoiceIsKept() {
        const QString source = WriteVbrSource();
        // Off, as a first run has it: the refusal of today.
        m_window->Split()->ChooseSourceFile(source);
        QCOMPARE(SourceText(), QString());
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text,
                 QStringLiteral("Le fichier mp3 que vous voulez découper ne peut l'être parce qu'il est un "
                                "fichier bitrate VBR .  Utilsez seulement des mp3 à bitrate fixe ."));

        SetAcceptVbr(false, true);
        m_window->Split()->ChooseSourceFile(source);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(SourceText(), source);
        QCOMPARE(BitRateText(), QStringLiteral("Bit Rate: VBR (moyenne 160 kbps)"));
        QVERIFY(m_window->Split()->SilenceParameters().acceptVariableBitRate);

        // "Créer pistes" cuts it on a frame boundary; each track has its own Xing frame.
        gui::SplitPage* split = m_window->Split();
        Find<QLineEdit>(split, SplitControl::TimeEdit)->setText(QStringLiteral("0:01"));
        split->AddTypedCutPoint();
        QSignalSpy finished(split, &gui::RunPage::RunFinished);
        Click(split, SplitControl::Action);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished[0][0].value<app::RunOutcome>(), app::RunOutcome::Completed);
        for (const char* name : {"vbr - 01.mp3", "vbr - 02.mp3"}) {
            const Bytes track = ReadFileBytes(*m_scratch / name);
            QVERIFY2(track.size() > 4 + 36 && std::equal(track.begin() + 36, track.begin() + 40, "Xing"), name);
        }
        m_dialogs->messages.clear();

        // A new window, as the next run opens it, starts with the box checked.
        CloseWindow();
        OpenWindow();
        m_window->Split()->ChooseSourceFile(WriteVbrSource());
        QCOMPARE(m_dialogs->messages.size(), 0);
        QCOMPARE(BitRateText(), QStringLiteral("Bit Rate: VBR (moyenne 160 kbps)"));
        SetAcceptVbr(true, false);
        QVERIFY(!QSettings().value(QStringLiteral("split/acceptVariableBitRate")).toBool());

        // Off again, a constant-rate source keeps its own line.
        CloseWindow();
        OpenWindow();
        const std::filesystem::path cbr = *m_scratch / "cbr.mp3";
        WriteFileBytes(cbr, InfoCbrFile());
        m_window->Split()->ChooseSourceFile(QString::fromStdString(cbr.string()));
        QCOMPARE(BitRateText(), QStringLiteral("Bit Rate: 128 kbps"));
    }
};

QTEST_MAIN(SplitPageVbrTest)
#include "split_page_vbr_test.moc"
