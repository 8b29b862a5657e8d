/*
 * Ties a key to a button through a shortcut owned by the list, which does nothing once the button
 * is gone.
 */
#include "gui/common/list_keys.h"

#include <QPointer>
#include <QShortcut>

namespace coupilo::gui {

void AddListKey(QWidget* list, const QKeySequence& key, QAbstractButton* button) {
    auto* shortcut = new QShortcut(key, list);
    shortcut->setContext(Qt::WidgetShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [target = QPointer(button)] {
        if (target && target->isEnabled()) {
            target->click();
        }
    });
}

}  // namespace coupilo::gui
