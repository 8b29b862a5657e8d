#pragma once
#include <QIcon>

namespace coupilo::gui {

// The program icon, drawn from resources/mp3coupilo.svg at 48, 128 and 256 pixels.
inline QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {48, 128, 256}) {
        icon.addFile(QStringLiteral(":/coupilo/mp3coupilo-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace coupilo::gui
