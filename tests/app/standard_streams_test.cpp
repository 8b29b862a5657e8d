#include "app/standard_streams.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace coupilo::app {
namespace {

// Runs `body` in a child with the descriptors in `closed` closed; answers its
// exit code (0 when every check held), or -1 when it did not exit by itself.
template <class Body>
int InChild(std::initializer_list<int> closed, Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        for (const int fd : closed) {
            ::close(fd);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreams, ClosedDescriptorsGetTheNullDeviceAndSigpipeIsIgnored) {
    const std::initializer_list<int> cases[] = {{0}, {1}, {2}, {0, 1, 2}, {1, 2}, {}};
    for (const auto& closed : cases) {
        const int result = InChild(closed, [] {
            if (!ProtectStandardStreams()) {
                return 1;
            }
            for (int fd = 0; fd <= 2; ++fd) {
                if (::fcntl(fd, F_GETFD) == -1) {
                    return 2;
                }
            }
            // The next file the program opens is no standard stream.
            const int next = ::open("/dev/null", O_RDONLY);
            if (next <= 2) {
                return 3;
            }
            // A write to a pipe nobody reads fails instead of ending the child.
            int ends[2];
            if (::pipe(ends) != 0) {
                return 4;
            }
            ::close(ends[0]);
            const ssize_t written = ::write(ends[1], "x", 1);
            return written == -1 && errno == EPIPE ? 0 : 5;
        });
        EXPECT_EQ(result, 0) << "closed: " << closed.size();
    }
}

}  // namespace
}  // namespace coupilo::app
