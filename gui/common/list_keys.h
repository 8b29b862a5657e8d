#pragma once
// Keys that work on a list as a page's buttons do: Delete removes the selected
// line, Alt+Up moves it up, and so on. A key presses its button, so it runs
// exactly the button's command, and does nothing while the button is disabled.
#include <QAbstractButton>
#include <QKeySequence>
#include <QWidget>

namespace coupilo::gui {

// `key` works while `list` has the keyboard focus.
void AddListKey(QWidget* list, const QKeySequence& key, QAbstractButton* button);

}  // namespace coupilo::gui
