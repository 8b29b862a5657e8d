#include "app/standard_streams.h"

namespace coupilo::app {

// A Windows handle table has no lowest-free-number rule: nothing to fill, and no
// SIGPIPE to ignore.
bool ProtectStandardStreams() { return true; }

bool StandardOutputWasClosed() { return false; }

// Windows has no /dev/stdout; CON and NUL are not standard output.
bool NamesStandardOutput(const std::filesystem::path&) { return false; }

bool StandardOutputIsFile(const std::filesystem::path&) { return false; }

}  // namespace coupilo::app
