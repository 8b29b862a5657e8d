// The MPRIS position query against fake players on a private session bus.
#include "fake_player.h"
#include "private_session_bus.h"

#include "gui/split/player_position_dbus.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

using coupilo::gui::DbusPlayerPosition;
using coupilo::gui::PlayerPosition;
using coupilo::gui::testing::FakePlayer;
using coupilo::gui::testing::FakePlayerSetup;
using Answers = FakePlayerSetup::Answers;

// Lets a list of setups travel as a column of the data tables, through addColumn() and QFETCH.
Q_DECLARE_METATYPE(QList<FakePlayerSetup>)

namespace {

QString PlayerName(const char* suffix) {
    return QStringLiteral("org.mpris.MediaPlayer2.") + QLatin1String(suffix);
}

// The position is a QVariant so that a row can pass a wrong or unusual type. The url keeps its
// empty default, so these players answer a Metadata read with an error.
FakePlayerSetup Player(const char* suffix, const char* status, QVariant positionMicroseconds,
                       Answers answers = Answers::All) {
    return {PlayerName(suffix), QLatin1String(status), std::move(positionMicroseconds), answers};
}

// The query's outcome: which signals came and how often.
struct Outcome {
    qsizetype answers = 0;
    qsizetype noPlayers = 0;
    // Stays 0 when no Answered came, which is what the rows without an answer expect.
    qint64 milliseconds = 0;  // of the first Answered
};

// A query must end in well under the waiting limit; a query that leans on
// D-Bus's own 25 s reply timeout fails here.
constexpr int kWaitLimitMs = 5000;
// Bounds given to queries that wait on a silent player: a short one, so that
// the test is quick, and one far beyond the waiting limit.
constexpr std::chrono::milliseconds kShortTimeout{500};
constexpr std::chrono::milliseconds kLongTimeout{60'000};

// Runs one query to its first signal and copies the counts out. A failing check returns from this
// function only, so callers must test currentTestFailed() before they read the outcome.
void RunQuery(PlayerPosition& position, Outcome& outcome) {
    QSignalSpy answered(&position, &PlayerPosition::Answered);
    QSignalSpy noPlayer(&position, &PlayerPosition::NoPlayer);
    position.Request();
    // The signal never comes from inside Request().
    QCOMPARE(answered.count() + noPlayer.count(), 0);
    // The wait runs the event loop and ends once a signal is seen; one that came after that would
    // not be counted.
    QTRY_VERIFY_WITH_TIMEOUT(answered.count() + noPlayer.count() > 0, kWaitLimitMs);
    outcome.answers = answered.count();
    outcome.noPlayers = noPlayer.count();
    if (!answered.isEmpty()) outcome.milliseconds = answered.first().first().toLongLong();
}

}  // namespace

// QTest calls init() and cleanup() around each data row, so every row starts with no players and a
// fresh connection name.
class PlayerPositionTest : public QObject {
    Q_OBJECT
public:
    explicit PlayerPositionTest(QString busAddress) : m_busAddress(std::move(busAddress)) {}

private slots:
    void init();
    void cleanup();

    void answersThePositionOfTheChosenPlayer_data();
    void answersThePositionOfTheChosenPlayer();
    void findsNoPlayer_data();
    void findsNoPlayer();
    void givesUpOnAPlayerThatNeverAnswers_data();
    void givesUpOnAPlayerThatNeverAnswers();
    void reportsEachOfOverlappingQueries();
    void findsNoPlayerWithoutABus();
    void systemQueryUsesTheSessionBus();

private:
    void AddPlayers(const QList<FakePlayerSetup>& setups);

    QString m_busAddress;
    QString m_connectionName;
    // Held by pointer because a QObject can be neither copied nor moved, which a growing vector
    // would need.
    std::vector<std::unique_ptr<FakePlayer>> m_players;
};

void PlayerPositionTest::init() {
    static int counter = 0;
    // A new name for each row (query-1, query-2) keeps connectToBus() from handing back an earlier
    // row's connection.
    m_connectionName = QStringLiteral("query-%1").arg(++counter);
}

// Runs after a failed row too. Destroying the players frees their bus names, so the next row can
// take "faketest1" again.
void PlayerPositionTest::cleanup() {
    m_players.clear();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

// Stops at the first player that could not register. The failure ends this function only, so each
// caller checks currentTestFailed() next.
void PlayerPositionTest::AddPlayers(const QList<FakePlayerSetup>& setups) {
    for (const FakePlayerSetup& setup : setups) {
        m_players.push_back(std::make_unique<FakePlayer>(m_busAddress, setup));
        QVERIFY2(m_players.back()->Registered(), qPrintable(setup.busName));
    }
}

void PlayerPositionTest::answersThePositionOfTheChosenPlayer_data() {
    QTest::addColumn<QList<FakePlayerSetup>>("players");
    QTest::addColumn<qint64>("milliseconds");

    // 1,040,000 microseconds / 1000 = 1040 ms.
    QTest::newRow("paused at 1.04 s")
        << QList{Player("faketest1", "Paused", qlonglong(1'040'000))} << qint64(1040);
    // 12 × 60 + 34 = 754 s, so 754.321 s is 754321 ms.
    QTest::newRow("playing at 12:34.321")
        << QList{Player("faketest1", "Playing", qlonglong(754'321'000))} << qint64(754321);
    // The playing player has the earlier name and is registered first, so picking by name or by
    // age would give 5000.
    QTest::newRow("a paused player wins over a playing one, whatever the names")
        << QList{Player("aaa", "Playing", qlonglong(5'000'000)),
                 Player("zzz", "Paused", qlonglong(7'000'000))}
        << qint64(7000);
    // "bbb" is registered first, so 3000 can only come from ordering by name, not by arrival.
    QTest::newRow("two playing: the first name")
        << QList{Player("bbb", "Playing", qlonglong(2'000'000)),
                 Player("aaa", "Playing", qlonglong(3'000'000))}
        << qint64(3000);
    // "audacious" sorts before "vlc" though it is registered later; "mpv" sorts between them but
    // is only playing.
    QTest::newRow("two paused: the first name")
        << QList{Player("vlc", "Paused", qlonglong(2'000'000)),
                 Player("audacious", "Paused", qlonglong(3'000'000)),
                 Player("mpv", "Playing", qlonglong(4'000'000))}
        << qint64(3000);
    QTest::newRow("a stopped player is passed over")
        << QList{Player("aaa", "Stopped", qlonglong(0)),
                 Player("bbb", "Playing", qlonglong(2'000'000))}
        << qint64(2000);
    // "aaa" is ahead both by status and by name, so 2000 shows that the error moved the query on
    // to a player of lower rank.
    QTest::newRow("a player whose Position fails gives way to the next")
        << QList{Player("aaa", "Paused", qlonglong(1'000'000), Answers::PositionFails),
                 Player("bbb", "Playing", qlonglong(2'000'000))}
        << qint64(2000);
    // The text would read as 1000 ms if it were converted; 2000 shows that the type is checked.
    QTest::newRow("a Position that is no integer gives way to the next")
        << QList{Player("aaa", "Paused", QStringLiteral("1000000")),
                 Player("bbb", "Paused", qlonglong(2'000'000))}
        << qint64(2000);
    // A quint32 travels as D-Bus type u instead of the x that MPRIS declares for Position.
    QTest::newRow("another integer type is understood")
        << QList{Player("aaa", "Paused", quint32(3'000'000))} << qint64(3000);
    // 1999 / 1000 is 1; rounding would give 2.
    QTest::newRow("microseconds are truncated, not rounded")
        << QList{Player("aaa", "Paused", qlonglong(1'999))} << qint64(1);
    // -1999 / 1000 is -1 in C++ integer division; rounding down would give -2.
    QTest::newRow("a negative answer is truncated toward zero and passed on")
        << QList{Player("aaa", "Paused", qlonglong(-1'999))} << qint64(-1);
    // 5,000,000,000 ms is above 4,294,967,295, the largest unsigned 32-bit value, so a narrower
    // type on the way would change it.
    QTest::newRow("an answer beyond 32 bits of milliseconds is passed on")
        << QList{Player("aaa", "Paused", qlonglong(5'000'000'000'000))}
        << qint64(5'000'000'000);
}

void PlayerPositionTest::answersThePositionOfTheChosenPlayer() {
    QFETCH(QList<FakePlayerSetup>, players);
    QFETCH(qint64, milliseconds);
    AddPlayers(players);
    if (QTest::currentTestFailed()) return;

    DbusPlayerPosition position(QDBusConnection::connectToBus(m_busAddress, m_connectionName));
    Outcome outcome;
    RunQuery(position, outcome);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(outcome.noPlayers, 0);
    QCOMPARE(outcome.answers, 1);
    QCOMPARE(outcome.milliseconds, milliseconds);
}

void PlayerPositionTest::findsNoPlayer_data() {
    QTest::addColumn<QList<FakePlayerSetup>>("players");

    QTest::newRow("no player on the bus") << QList<FakePlayerSetup>{};
    QTest::newRow("only a stopped player")
        << QList{Player("faketest1", "Stopped", qlonglong(1'000'000))};
    QTest::newRow("an unknown status")
        << QList{Player("faketest1", "Buffering", qlonglong(1'000'000))};
    // Built without Player(), which would add the MPRIS prefix. Its status and position would make
    // it the answer if names were not filtered.
    QTest::newRow("a paused program that is no MPRIS player")
        << QList{FakePlayerSetup{QStringLiteral("org.example.NotAPlayer"),
                                 QStringLiteral("Paused"), qlonglong(1'000'000)}};
    // One paused and one playing, so the query has to run out of candidates of both kinds before
    // it reports NoPlayer.
    QTest::newRow("every candidate's Position fails")
        << QList{Player("aaa", "Paused", qlonglong(1'000'000), Answers::PositionFails),
                 Player("bbb", "Playing", qlonglong(2'000'000), Answers::PositionFails)};
}

void PlayerPositionTest::findsNoPlayer() {
    QFETCH(QList<FakePlayerSetup>, players);
    AddPlayers(players);
    if (QTest::currentTestFailed()) return;

    DbusPlayerPosition position(QDBusConnection::connectToBus(m_busAddress, m_connectionName));
    Outcome outcome;
    RunQuery(position, outcome);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(outcome.answers, 0);
    QCOMPARE(outcome.noPlayers, 1);
}

void PlayerPositionTest::givesUpOnAPlayerThatNeverAnswers_data() {
    QTest::addColumn<QList<FakePlayerSetup>>("players");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<qint64>("milliseconds");

    QTest::newRow("it never answers at all")
        << QList{Player("faketest1", "Paused", qlonglong(1'000'000), Answers::NoneEver)}
        << false << qint64(0);
    QTest::newRow("it answers Paused, then never its position")
        << QList{Player("faketest1", "Paused", qlonglong(1'000'000), Answers::StatusOnly)}
        << false << qint64(0);
    // "aaa" sorts first and would be preferred had it answered; the result must come from "bbb".
    QTest::newRow("a silent first name does not hide a paused player after it")
        << QList{Player("aaa", "Paused", qlonglong(1'000'000), Answers::NoneEver),
                 Player("bbb", "Paused", qlonglong(2'000'000))}
        << true << qint64(2000);
    // The silent "bbb" could still turn out to be paused and so win, which is why "aaa" is taken
    // only after the bound has passed.
    QTest::newRow("a playing player is taken once the silent one is given up")
        << QList{Player("aaa", "Playing", qlonglong(1'000'000)),
                 Player("bbb", "Paused", qlonglong(2'000'000), Answers::NoneEver)}
        << true << qint64(1000);
}

// The query's own bound ends the wait: a query started first with a longer
// bound is still waiting on the silent player when the short one has ended.
void PlayerPositionTest::givesUpOnAPlayerThatNeverAnswers() {
    QFETCH(QList<FakePlayerSetup>, players);
    QFETCH(bool, answered);
    QFETCH(qint64, milliseconds);
    AddPlayers(players);
    if (QTest::currentTestFailed()) return;

    const QDBusConnection connection = QDBusConnection::connectToBus(m_busAddress, m_connectionName);
    DbusPlayerPosition patient(connection, kLongTimeout);
    QSignalSpy patientAnswered(&patient, &PlayerPosition::Answered);
    QSignalSpy patientNoPlayer(&patient, &PlayerPosition::NoPlayer);
    // Started before the short query, so that both wait on the same silent player at the same
    // time.
    patient.Request();
    DbusPlayerPosition position(connection, kShortTimeout);
    Outcome outcome;
    RunQuery(position, outcome);
    if (QTest::currentTestFailed()) return;
    // After about 500 ms the 60 s query must have reported nothing, even in the rows where another
    // player has already answered.
    QCOMPARE(patientAnswered.count() + patientNoPlayer.count(), 0);
    // Exactly one signal in total: either one Answered or one NoPlayer, never both.
    QCOMPARE(outcome.answers, answered ? 1 : 0);
    QCOMPARE(outcome.noPlayers, answered ? 0 : 1);
    QCOMPARE(outcome.milliseconds, milliseconds);
}

// A second click before the first answer: each query ends in its own signal.
void PlayerPositionTest::reportsEachOfOverlappingQueries() {
    AddPlayers({Player("faketest1", "Paused", qlonglong(1'040'000))});
    if (QTest::currentTestFailed()) return;

    DbusPlayerPosition position(QDBusConnection::connectToBus(m_busAddress, m_connectionName));
    QSignalSpy answered(&position, &PlayerPosition::Answered);
    QSignalSpy noPlayer(&position, &PlayerPosition::NoPlayer);
    position.Request();
    // No event loop runs between the two calls, and signals come only from there, so the first
    // query is still open here.
    position.Request();
    QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 2, kWaitLimitMs);
    // 1,040,000 microseconds gives 1040 ms for both, since the player's position is fixed.
    QCOMPARE(answered.at(0).first().toLongLong(), 1040);
    QCOMPARE(answered.at(1).first().toLongLong(), 1040);
    QCOMPARE(noPlayer.count(), 0);
}

// Even with no connection at all, RunQuery() requires that NoPlayer comes later and not from
// inside Request().
void PlayerPositionTest::findsNoPlayerWithoutABus() {
    const QString nowhere = QStringLiteral("unix:path=") + QDir::tempPath()
                            + QStringLiteral("/coupilo-no-such-bus/socket");
    DbusPlayerPosition position(QDBusConnection::connectToBus(nowhere, m_connectionName));
    Outcome outcome;
    RunQuery(position, outcome);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(outcome.answers, 0);
    QCOMPARE(outcome.noPlayers, 1);
}

// main() pointed DBUS_SESSION_BUS_ADDRESS at the private bus before any query.
void PlayerPositionTest::systemQueryUsesTheSessionBus() {
    AddPlayers({Player("faketest1", "Paused", qlonglong(754'321'000))});
    if (QTest::currentTestFailed()) return;

    // No address or connection is passed, so the fake player can be found only if this query goes
    // to the session bus named in the environment.
    const std::unique_ptr<PlayerPosition> position = coupilo::gui::CreateSystemPlayerPosition();
    QVERIFY(position);
    Outcome outcome;
    RunQuery(*position, outcome);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(outcome.answers, 1);
    QCOMPARE(outcome.milliseconds, 754321);
}

// Written out instead of using QTEST_MAIN because the private bus must be running before the test
// object is built. Locals are destroyed in reverse order, so the bus outlives the test.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const coupilo::gui::testing::PrivateSessionBus bus;
    if (bus.Address().isEmpty()) {
        qCritical("no private session bus: %s", qPrintable(bus.Error()));
        // Without the bus the program fails at once instead of running tests that have nothing to
        // connect to.
        return 1;
    }
    // Read by QDBusConnection::sessionBus() on its first use, which is later.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    PlayerPositionTest test(bus.Address());
    return QTest::qExec(&test, argc, argv);
}

#include "player_position_test.moc"
