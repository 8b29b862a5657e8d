#include "app/standard_streams.h"

namespace coupilo::app {

// A Windows handle table has no lowest-free-number rule: nothing to fill, and no
// SIGPIPE to ignore.
bool ProtectStandardStreams() { return true; }

}  // namespace coupilo::app
