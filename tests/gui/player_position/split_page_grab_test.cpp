// "Grab Winamp Position" end to end: the window as the program builds it, with the
// system's player query on the session bus, which is the test's private bus with
// fake MPRIS players on it.
#include "fake_player.h"
#include "page_test_support.h"
#include "private_session_bus.h"

#include "app/property_list.h"
#include "gui/window/main_window.h"
#include "gui/split/player_position.h"
#include "gui/split/split_controls.h"
#include "gui/split/split_page.h"

#include <QApplication>
#include <QFile>
#include <QUrl>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace coupilo;
using coupilo::gui::testing::FakePlayer;
using coupilo::gui::testing::FakePlayerSetup;
using coupilo::gui::SplitControl;

// Runs a grab from end to end: fake players take names on a private bus, a click starts the real
// player query, and its answer ends as a line in the duration list, as no change, or as a warning.
// A test registers its players with AddPlayers(), lets ClickGrab() wait for one of the query's
// signals, and only then reads the page. Players and query must meet on the same bus, which main()
// arranges through the environment before a window is built.
Q_DECLARE_METATYPE(QList<FakePlayerSetup>)

namespace {

// Long enough for the query's own one-second bound, and then some.
constexpr int kWaitLimitMs = 5000;

// Leaves `answers` and `url` at their defaults, so the player replies in full and has no Metadata
// until a test sets a URL.
FakePlayerSetup Player(const char* suffix, const char* status, qlonglong positionMicroseconds) {
    return {QStringLiteral("org.mpris.MediaPlayer2.") + QLatin1String(suffix),
            QLatin1String(status), positionMicroseconds};
}

QStringList Lines(const QWidget* page) { return test::ListLines(page, SplitControl::DurationList); }

}  // namespace

// Builds its window itself because WindowFixture puts a FakePlayerPosition in it, while these
// tests need the system's query.
class SplitPageGrabTest : public QObject {
    Q_OBJECT
public:
    explicit SplitPageGrabTest(QString busAddress) : m_busAddress(std::move(busAddress)) {}

private slots:
    void init();
    void cleanup();

    void grabListsTheChosenPlayersPosition_data();
    void grabListsTheChosenPlayersPosition();
    void grabPrefersThePlayerOfTheSource_data();
    void grabPrefersThePlayerOfTheSource();
    void grabOfAListedTimeIsRefusedInSilence();
    void grabWithNoPlayerShowsTheMessage();

private:
    void AddPlayers(const QList<FakePlayerSetup>& setups);
    // Clicks the button and waits for the query's answer, which the page has
    // handled by the time the spy sees it.
    void ClickGrab();

    QString m_busAddress;
    // A player is on the bus only while its object lives, so they are held here until cleanup().
    std::vector<std::unique_ptr<FakePlayer>> m_players;
    app::PropertyList* m_properties = nullptr;
    std::unique_ptr<test::RecordingDialogs> m_dialogs;
    std::unique_ptr<gui::MainWindow> m_window;
    // Borrowed from the window, like m_query below; both are valid only between init() and
    // cleanup().
    gui::SplitPage* m_page = nullptr;
    gui::PlayerPosition* m_query = nullptr;
};

void SplitPageGrabTest::init() {
    m_properties = app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
    m_dialogs = std::make_unique<test::RecordingDialogs>();
    std::unique_ptr<gui::PlayerPosition> query = gui::CreateSystemPlayerPosition();
    // Taken before the move, which leaves `query` empty; ClickGrab() needs the pointer to watch
    // the signals.
    m_query = query.get();
    m_window = std::make_unique<gui::MainWindow>(m_properties, *m_dialogs, std::move(query));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_page = m_window->Split();
}

// The window goes first because it was built on the dialogs and the property list. The players
// must go too, since the next row may register the same name, such as faketest1.
void SplitPageGrabTest::cleanup() {
    m_window.reset();
    m_dialogs.reset();
    app::DestroyPropertyList(m_properties);
    m_properties = nullptr;
    m_players.clear();
}

// A failed check leaves only this helper, not the test that called it. Callers therefore ask
// QTest::currentTestFailed() right after it, and after ClickGrab() too.
void SplitPageGrabTest::AddPlayers(const QList<FakePlayerSetup>& setups) {
    for (const FakePlayerSetup& setup : setups) {
        m_players.push_back(std::make_unique<FakePlayer>(m_busAddress, setup));
        QVERIFY2(m_players.back()->Registered(), qPrintable(setup.busName));
    }
}

void SplitPageGrabTest::ClickGrab() {
    QCOMPARE(test::Find<QPushButton>(m_page, SplitControl::Grab)->text(),
             QStringLiteral("Grab Winamp Position"));
    // Both spies are connected before the click, so that an answer sent during the click is
    // counted as well.
    QSignalSpy answered(m_query, &gui::PlayerPosition::Answered);
    QSignalSpy noPlayer(m_query, &gui::PlayerPosition::NoPlayer);
    test::Click(m_page, SplitControl::Grab);
    // Runs the event loop until either signal arrives. Which one it was shows in the list or in
    // the messages, which the caller checks.
    QTRY_VERIFY_WITH_TIMEOUT(answered.count() + noPlayer.count() > 0, kWaitLimitMs);
}

void SplitPageGrabTest::grabListsTheChosenPlayersPosition_data() {
    QTest::addColumn<QList<FakePlayerSetup>>("players");
    QTest::addColumn<QStringList>("lines");

    // 1'040'000 us is 1040 ms, or 104 hundredths, but the line expected is 1.03. The 000:00.00
    // line comes with the first time added to an empty list.
    QTest::newRow("1040000 us, one hundredth low by the conversion")
        << QList{Player("faketest1", "Paused", 1'040'000)}
        << QStringList{"000:00.00", "000:01.03"};
    // 754'321 ms is 12 minutes (720'000 ms) and 34.321 s, listed as 012:34.32.
    QTest::newRow("754321000 us")
        << QList{Player("faketest1", "Playing", 754'321'000)}
        << QStringList{"000:00.00", "012:34.32"};
    // The playing player is first both by name and by registration, so neither order can produce
    // the expected line by luck.
    QTest::newRow("the paused player, not the playing one")
        << QList{Player("aaa", "Playing", 754'321'000), Player("zzz", "Paused", 1'040'000)}
        << QStringList{"000:00.00", "000:01.03"};
}

void SplitPageGrabTest::grabListsTheChosenPlayersPosition() {
    QFETCH(QList<FakePlayerSetup>, players);
    QFETCH(QStringList, lines);
    AddPlayers(players);
    if (QTest::currentTestFailed()) return;
    auto* edit = test::Find<QLineEdit>(m_page, SplitControl::TimeEdit);
    edit->setText(QStringLiteral("5:00"));  // typed, not yet added: lost, as with a typed add

    ClickGrab();
    if (QTest::currentTestFailed()) return;
    QCOMPARE(Lines(m_page), lines);
    // An accepted grab empties the field and puts the focus in it; a refused one leaves both
    // alone.
    QCOMPARE(edit->text(), QString());
    QCOMPARE(m_page->focusWidget(), edit);
    QVERIFY(m_dialogs->messages.isEmpty());
}

// With a source chosen, a player that has that file loaded is asked first,
// whether it is paused or playing; its URL may name the file through a link.
void SplitPageGrabTest::grabPrefersThePlayerOfTheSource_data() {
    // The URL columns hold keywords, because the scratch folder's path is known only at run time;
    // url() below turns them into file URLs. `sourceUrl` goes to the playing player, `otherUrl` to
    // the paused one.
    QTest::addColumn<QString>("sourceUrl");
    QTest::addColumn<QString>("otherUrl");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("the playing player of the source, not the paused one")
        << QStringLiteral("source") << QStringLiteral("other") << QStringList{"000:00.00", "012:34.32"};
    QTest::newRow("the source through a symbolic link")
        << QStringLiteral("link") << QStringLiteral("other") << QStringList{"000:00.00", "012:34.32"};
    // The playing player has another file and the paused one no Metadata, so the choice falls back
    // to the paused state: 1.03, not 12:34.32.
    QTest::newRow("no player plays the source: the paused one")
        << QStringLiteral("other") << QStringLiteral("none") << QStringList{"000:00.00", "000:01.03"};
}

void SplitPageGrabTest::grabPrefersThePlayerOfTheSource() {
    QFETCH(QString, sourceUrl);
    QFETCH(QString, otherUrl);
    QFETCH(QStringList, lines);
    const test::ScratchDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    const QString source = folder + QStringLiteral("/concert été.mp3");
    const QString other = folder + QStringLiteral("/autre.mp3");
    const QString link = folder + QStringLiteral("/lien.mp3");
    for (const QString& path : {source, other}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(source, link));
    const auto url = [&](const QString& which) {
        if (which == QLatin1String("none")) return QString();
        const QString& path = which == QLatin1String("source") ? source
                              : which == QLatin1String("link") ? link
                                                               : other;
        return QUrl::fromLocalFile(path).toString();
    };
    // The paused player would win if no source were chosen, so 012:34.32 can appear only when the
    // source match outranks the pause.
    FakePlayerSetup paused = Player("aaa", "Paused", 1'040'000);
    paused.url = url(otherUrl);
    FakePlayerSetup playing = Player("zzz", "Playing", 754'321'000);
    playing.url = url(sourceUrl);
    AddPlayers({paused, playing});
    if (QTest::currentTestFailed()) return;
    test::Find<QLineEdit>(m_page, SplitControl::SourceEdit)->setText(source);

    ClickGrab();
    if (QTest::currentTestFailed()) return;
    QCOMPARE(Lines(m_page), lines);
    QVERIFY(m_dialogs->messages.isEmpty());
}

void SplitPageGrabTest::grabOfAListedTimeIsRefusedInSilence() {
    AddPlayers({Player("faketest1", "Paused", 1'040'000)});
    if (QTest::currentTestFailed()) return;
    auto* edit = test::Find<QLineEdit>(m_page, SplitControl::TimeEdit);
    // The player's 1'040'000 us also becomes 000:01.03, so adding this time first makes the grab a
    // duplicate.
    edit->setText(QStringLiteral("0:01.03"));
    test::Click(m_page, SplitControl::AddTime);
    const QStringList listed{"000:00.00", "000:01.03"};
    QCOMPARE(Lines(m_page), listed);
    edit->setText(QStringLiteral("5:00"));

    ClickGrab();
    if (QTest::currentTestFailed()) return;
    QCOMPARE(Lines(m_page), listed);
    QCOMPARE(edit->text(), QStringLiteral("5:00"));
    // The focus stays on the button that the click gave it to.
    QCOMPARE(m_page->focusWidget(), test::Find<QPushButton>(m_page, SplitControl::Grab));
    QVERIFY(m_dialogs->messages.isEmpty());
}

// A stopped player is no player to take a cut point from.
void SplitPageGrabTest::grabWithNoPlayerShowsTheMessage() {
    // The stopped player still has a position to give, so it is the status that keeps the list
    // empty.
    AddPlayers({Player("faketest1", "Stopped", 1'040'000)});
    if (QTest::currentTestFailed()) return;
    auto* edit = test::Find<QLineEdit>(m_page, SplitControl::TimeEdit);
    edit->setText(QStringLiteral("5:00"));

    ClickGrab();
    if (QTest::currentTestFailed()) return;
    QCOMPARE(m_dialogs->messages.size(), 1);
    QCOMPARE(m_dialogs->messages[0].text,
             QStringLiteral("Winamp n'est pas en utilisation ou n'est pas trouvé  ."));
    QCOMPARE(m_dialogs->messages[0].icon, app::MessageIcon::Warning);
    QCOMPARE(m_dialogs->messages[0].owner, m_page);
    // Not even the 000:00.00 line is added.
    QVERIFY(Lines(m_page).isEmpty());
    QCOMPARE(edit->text(), QStringLiteral("5:00"));
}

// Written out because the bus must run, and its address be in the environment, before a test first
// uses the session bus. `bus` is declared before `test` and so outlives it.
int main(int argc, char** argv) {
    // Must come before QApplication, which reads the variable; a platform set by the caller is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const coupilo::gui::testing::PrivateSessionBus bus;
    if (bus.Address().isEmpty()) {
        qCritical("no private session bus: %s", qPrintable(bus.Error()));
        return 1;
    }
    // Read by QDBusConnection::sessionBus() on its first use, which is later.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    SplitPageGrabTest test(bus.Address());
    return QTest::qExec(&test, argc, argv);
}

#include "split_page_grab_test.moc"
