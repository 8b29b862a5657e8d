#include "gui/window/program_icon.h"

#include <QtGlobal>

// The resources are compiled into this static library; nothing refers to their
// registration, so the linker would drop it without this call.
static void RegisterCoupiloResources() {
    Q_INIT_RESOURCE(coupilo);
}

namespace coupilo::gui {

void LoadResources() {
    static const bool registered = [] {
        RegisterCoupiloResources();
        return true;
    }();
    (void)registered;
}

QIcon ProgramIcon() {
    LoadResources();
    QIcon icon;
    for (int size : {48, 128, 256}) {
        icon.addFile(QStringLiteral(":/coupilo/mp3coupilo-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace coupilo::gui
