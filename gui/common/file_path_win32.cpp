// Windows: a path is the UTF-16 text itself, copied into the wide path.
#include "gui/common/file_path.h"

namespace coupilo::gui {

std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

QString ToQString(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

}  // namespace coupilo::gui
