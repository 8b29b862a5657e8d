#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "app/standard_streams.h"

namespace coupilo::app {

bool ProtectStandardStreams() {
    bool filled = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;  // open
        }
        // The lowest free number is this one, as every lower one is open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0) {
                ::close(opened);
            }
            filled = false;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    return filled;
}

}  // namespace coupilo::app
