#include <climits>

#include "app/path_rules.h"

namespace coupilo::app {
namespace {

#ifdef PATH_MAX
constexpr std::size_t kMaxPathBytes = PATH_MAX - 1;  // PATH_MAX counts the terminator
#else
constexpr std::size_t kMaxPathBytes = 4095;
#endif
#ifdef NAME_MAX
constexpr std::size_t kMaxFileNameBytes = NAME_MAX;  // without the terminator
#else
constexpr std::size_t kMaxFileNameBytes = 255;
#endif

}  // namespace

const char kFolderSeparator = '/';
const std::string_view kFolderSeparators = "/";

bool IsFolderSeparator(char c) { return c == '/'; }

std::size_t MaxPathBytes() { return kMaxPathBytes; }

std::size_t MaxFileNameBytes() { return kMaxFileNameBytes; }

std::size_t PathLength(std::string_view utf8) { return utf8.size(); }

bool HasReservedDeviceNames() { return false; }

}  // namespace coupilo::app
