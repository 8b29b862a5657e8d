#pragma once
// The program's one window: the tab bar (1044) over the four pages, which the
// window shows and hides itself, and the "Quitter" button (1027). The pages are
// found through the property list, under keys 4 to 7.
#include <QFrame>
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
    // The page of tab `index` (0 to 3) as the property list holds it.
    QWidget* Page(int index) const;
    QWidget* CurrentPage() const { return m_current; }
    SplitPage* Split() const { return m_split; }
    JoinPage* Join() const { return m_join; }
    HelpPage* Help() const { return m_help; }
    AboutPage* About() const { return m_about; }
    const DialogUnits& Units() const { return m_units; }

protected:
    // Tab and Shift+Tab on the split and join pages run through the page's
    // controls, "Quitter" and the tab bar, in a cycle.
    bool focusNextPrevChild(bool next) override;

private:
    void SwitchPage(int index);
    // Ctrl+Tab, Ctrl+PageDown (+1) and Ctrl+Shift+Tab, Ctrl+PageUp (-1).
    void AddTabSwitchKeys();
    void StepTab(int step);
    void PlaceControls();

    app::PropertyList* m_properties;
    QTabBar* m_tabs;
    QFrame* m_pane;
    QPushButton* m_quit;
    SplitPage* m_split;
    JoinPage* m_join;
    HelpPage* m_help;
    AboutPage* m_about;
    QWidget* m_current = nullptr;
    DialogUnits m_units;
};

}  // namespace coupilo::gui
