#pragma once
// A dbus-daemon of the test's own, so that tests never see the desktop's players
// and run where no session bus exists (CI). The daemon ends with this object, and
// with the test process if that dies first.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace coupilo::gui::testing {

class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon did not start; Error() then says why.
    QString Address() const { return m_address; }
    QString Error() const { return m_error; }

private:
    QTemporaryDir m_folder;  // the configuration file and the listening socket
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

}  // namespace coupilo::gui::testing
