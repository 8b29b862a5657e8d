#include "private_session_bus.h"

#include <QFile>

#include <csignal>
#include <sys/prctl.h>

namespace coupilo::gui::testing {

namespace {

// A session bus that lets every connection own any name and talk to any other.
// Service activation is left out: no real program is ever started by the tests.
QByteArray BusConfiguration(const QString& socketFolder) {
    return QByteArrayLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=")
           + socketFolder.toUtf8()
           + QByteArrayLiteral(
               "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
}

constexpr int kStartTimeoutMs = 10000;

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_folder.errorString();
        return;
    }
    const QString configPath = m_folder.filePath(QStringLiteral("session.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)
        || config.write(BusConfiguration(m_folder.path())) < 0 || !config.flush()) {
        m_error = QStringLiteral("cannot write ") + configPath;
        return;
    }
    config.close();

    // Should the test process crash or abort, the kernel ends the daemon too.
    m_daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return;
    }
    // The daemon prints its address as one line once it listens.
    QByteArray printed;
    while (!printed.contains('\n')) {
        if (!m_daemon.waitForReadyRead(kStartTimeoutMs)) {
            m_error = QStringLiteral("dbus-daemon printed no address");
            return;
        }
        printed += m_daemon.readAllStandardOutput();
    }
    m_address = QString::fromUtf8(printed.left(printed.indexOf('\n'))).trimmed();
}

PrivateSessionBus::~PrivateSessionBus() {
    if (m_daemon.state() == QProcess::NotRunning) return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(kStartTimeoutMs)) {
        m_daemon.kill();
        m_daemon.waitForFinished(kStartTimeoutMs);
    }
}

}  // namespace coupilo::gui::testing
