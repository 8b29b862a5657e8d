// POSIX: a path is the bytes Qt encodes file names to.
#include "gui/common/file_path.h"

#include <QFile>

namespace coupilo::gui {

std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString ToQString(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

}  // namespace coupilo::gui
