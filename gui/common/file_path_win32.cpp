// Windows: a path is the UTF-16 text itself, copied into the wide path.
#include "gui/common/file_path.h"

namespace coupilo::gui {

std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

}  // namespace coupilo::gui
