#pragma once
// The program's one window: the tab bar (WindowControl::TabControl) over the
// pages of page_registration.cpp, which the window shows and hides itself, and
// the "Quitter" button (WindowControl::QuitButton). The pages are found through
// the property list, tab i under key 4 + i.
#include <QFrame>
#include <QList>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>
#include <memory>

#include "app/property_list.h"
#include "gui/common/dialogs.h"
#include "gui/common/form.h"
#include "gui/split/player_position.h"

namespace coupilo::gui {

class SplitPage;
class JoinPage;
class HelpPage;
class AboutPage;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // `properties` is the program's list; the window records its pages in it and
    // leaves the list to its creator. `dialogs` outlives the window.
    MainWindow(app::PropertyList* properties, Dialogs& dialogs,
               std::unique_ptr<PlayerPosition> player, QWidget* parent = nullptr);

    QTabBar* TabBar() const { return m_tabs; }
    QPushButton* QuitButton() const { return m_quit; }
    // The page of tab `index` (from 0) as the property list holds it.
    QWidget* Page(int index) const;
    QWidget* CurrentPage() const { return m_current; }
    // The first page of each kind, or null when none is registered.
    SplitPage* Split() const;
    JoinPage* Join() const;
    HelpPage* Help() const;
    AboutPage* About() const;
    const DialogUnits& Units() const { return m_units; }

protected:
    // Tab and Shift+Tab on a run page (split, join) run through the page's
    // controls, "Quitter" and the tab bar, in a cycle.
    bool focusNextPrevChild(bool next) override;

private:
    void SwitchPage(int index);
    // Ctrl+Tab, Ctrl+PageDown (+1) and Ctrl+Shift+Tab, Ctrl+PageUp (-1).
    void AddTabSwitchKeys();
    void StepTab(int step);
    void PlaceControls();
    template <class T>
    T* FirstPage() const;

    app::PropertyList* m_properties;
    QTabBar* m_tabs;
    QFrame* m_pane;
    QPushButton* m_quit;
    QList<QWidget*> m_pages;  // in tab order
    QWidget* m_current = nullptr;
    DialogUnits m_units;
};

}  // namespace coupilo::gui
