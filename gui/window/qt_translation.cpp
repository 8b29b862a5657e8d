#include "gui/window/qt_translation.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace coupilo::gui {

bool InstallQtFrenchTranslation(QCoreApplication& application) {
    // The program is French whatever the locale: the French file is asked for by
    // name, not through the user's language list.
    auto* translator = new QTranslator(&application);
    const QString folders[] = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
    };
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_fr"), folder)) {
            QCoreApplication::installTranslator(translator);
            // Numbers and dates in Qt's widgets (the chooser's sizes and dates) follow.
            QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
            return true;
        }
    }
    delete translator;
    return false;
}

}  // namespace coupilo::gui
