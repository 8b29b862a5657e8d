/*
 * Builds the fixed-size main window: a tab bar, one page per registration and a quit button. Tabs
 * and pages are made from the same list in the same order, so a tab's index leads to its page
 * through a key in the property list. A tab change, by mouse or shortcut, goes through the tab
 * bar's signal to SwitchPage, which keeps m_current as the one page shown. PlaceControls derives
 * all geometry from one set of units and needs the pages and button to exist.
 */
#include "gui/window/main_window.h"

#include <QScreen>
#include <QShortcut>

#include "gui/common/run_page.h"
#include "gui/join/join_page.h"
#include "gui/split/split_page.h"
#include "gui/window/about_page.h"
#include "gui/window/help_page.h"
#include "gui/window/page_registration.h"
#include "gui/window/program_icon.h"
#include "gui/window/window_controls.h"
#include "gui/window/window_form.h"
#include "gui/window/window_texts.h"

namespace coupilo::gui {

namespace {
constexpr std::int32_t kFirstPageKey = app::KEY_SPLIT_PAGE;  // tab i is key 4 + i
}  // namespace

MainWindow::MainWindow(app::PropertyList* properties, Dialogs& dialogs,
                       std::unique_ptr<PlayerPosition> player, QWidget* parent)
    : QWidget(parent), m_properties(properties) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    setWindowIcon(ProgramIcon());
    setStyleSheet(FormStyleSheet());

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(ControlObjectName(WindowControl::TabControl));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_pane = new QFrame(this);
    m_pane->setObjectName(QStringLiteral("tabPane"));
    m_pane->setFrameShape(QFrame::StyledPanel);
    // Puts the pane beneath the tab bar, which was created earlier and overlaps it by a pixel.
    m_pane->lower();

    for (const PageRegistration& registration : RegisteredPages()) {
        m_tabs->addTab(QString::fromUtf8(registration.tabLabel));
    }

    // Created hidden, in the order of their tabs.
    PageContext context{properties, dialogs, std::move(player)};
    for (const PageRegistration& registration : RegisteredPages()) {
        QWidget* page = registration.make(context, this);
        page->hide();
        // The list's size before the append is the page's index: the third page has index 2 and
        // gets key 4 + 2 = 6.
        const std::int32_t key = kFirstPageKey + static_cast<std::int32_t>(m_pages.size());
        app::AddProperty(m_properties, page, nullptr, key, app::PropertyEntryName(key));
        m_pages.append(page);
    }

    m_quit = new QPushButton(QString::fromUtf8(kQuitText), this);
    m_quit->setObjectName(ControlObjectName(WindowControl::QuitButton));
    // Lets Enter press the focused button; outside a QDialog this is off by default.
    m_quit->setAutoDefault(true);
    // "Quitter" and the close box end the program the same way.
    connect(m_quit, &QPushButton::clicked, this, &QWidget::close);

    PlaceControls();

    // Keyboard order: the tab bar, the page shown, then "Quitter".
    setTabOrder(m_tabs, m_quit);
    // Connected only now because adding the first tab already emits currentChanged, when no page
    // existed. The first page is therefore shown by hand below.
    connect(m_tabs, &QTabBar::currentChanged, this, &MainWindow::SwitchPage);
    AddTabSwitchKeys();
    m_current = Page(0);
    m_current->show();

    // Centred on the screen.
    if (const QScreen* screen = this->screen()) {
        // size() is final here, as PlaceControls has fixed it.
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// Null for an index without a page, including the -1 a tab bar uses for no current tab.
QWidget* MainWindow::Page(int index) const {
    if (index < 0 || index >= m_pages.size()) {
        return nullptr;
    }
    // The pointer was stored as a QWidget*, so it is cast back to exactly that type.
    return static_cast<QWidget*>(app::FindProperty(m_properties, kFirstPageKey + index));
}

// Finds a page by its type, so the result does not depend on tab order; null if no page has that
// type.
template <class T>
T* MainWindow::FirstPage() const {
    for (QWidget* page : m_pages) {
        if (auto* typed = qobject_cast<T*>(page)) {
            return typed;
        }
    }
    return nullptr;
}

SplitPage* MainWindow::Split() const {
    return FirstPage<SplitPage>();
}

JoinPage* MainWindow::Join() const {
    return FirstPage<JoinPage>();
}

HelpPage* MainWindow::Help() const {
    return FirstPage<HelpPage>();
}

AboutPage* MainWindow::About() const {
    return FirstPage<AboutPage>();
}

void MainWindow::SwitchPage(int index) {
    QWidget* page = Page(index);
    if (page == nullptr) {
        return;
    }
    if (m_current != nullptr) {
        m_current->hide();
    }
    m_current = page;
    m_current->show();
    // After show(), since a hidden widget cannot take the focus at once.
    m_current->setFocus();
}

void MainWindow::AddTabSwitchKeys() {
    // Qt usually reports Shift+Tab as Key_Backtab, so the backward step is listed under both keys.
    const std::pair<QKeyCombination, int> keys[] = {
        {Qt::CTRL | Qt::Key_Tab, 1},
        {Qt::CTRL | Qt::Key_PageDown, 1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
        {Qt::CTRL | Qt::Key_PageUp, -1},
    };
    for (const auto& [key, step] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { StepTab(step); });
    }
}

void MainWindow::StepTab(int step) {
    const int count = m_tabs->count();
    // Adding count keeps the sum from going negative: with 4 tabs, stepping back from tab 0 gives
    // (0 - 1 + 4) % 4 = 3.
    m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + count) % count);
}

// Qt calls this for Tab and Shift+Tab. While a RunPage is shown the window picks the next control
// itself; other pages keep Qt's order.
bool MainWindow::focusNextPrevChild(bool next) {
    if (qobject_cast<RunPage*>(m_current) == nullptr) {
        return QWidget::focusNextPrevChild(next);
    }
    // The page's controls that take Tab now, in the form's order, then the window's.
    QList<QWidget*> cycle;
    // The focus chain is a ring, so the walk ends when it is back at the window. It also passes
    // the hidden pages' controls, which the ancestor test leaves out.
    for (QWidget* widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain()) {
        if (m_current->isAncestorOf(widget) && widget->isVisibleTo(this) && widget->isEnabled()
            && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            cycle.append(widget);
        }
    }
    cycle.append(m_quit);
    cycle.append(m_tabs);
    QWidget* focused = focusWidget();
    const qsizetype at = cycle.indexOf(focused);
    // The focus is nowhere, or on a control outside the cycle, such as one that only takes clicks.
    if (at < 0) {
        return QWidget::focusNextPrevChild(next);
    }
    const qsizetype count = cycle.size();
    // Going back adds count - 1 instead of subtracting 1: with 7 entries, entry 0 leads to (0 + 6)
    // % 7 = 6, the tab bar.
    QWidget* target = cycle[(at + (next ? 1 : count - 1)) % count];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MainWindow::PlaceControls() {
    // One set of units for the whole window, wide enough for every text.
    m_units = DialogUnits(font());
    for (QWidget* page : m_pages) {
        // Each page starts from the units the previous one needed, so all pages must be measured
        // before any is placed.
        m_units = UnitsToFit(page, m_units);
    }
    // The button's text needs 16 pixels to spare within its width in units.
    m_units = m_units.WidenedFor(m_quit->fontMetrics().horizontalAdvance(m_quit->text()) + 16,
                                 kQuitButtonPlace.width());
    int pageWidth = 0;
    int pageHeight = 0;
    for (QWidget* page : m_pages) {
        PlaceForm(page, m_units);
        pageWidth = std::max(pageWidth, page->width());
        pageHeight = std::max(pageHeight, page->height());
    }

    const QRect tabPlace = m_units.Rect(kTabControlPlace.x(), kTabControlPlace.y(),
                                        kTabControlPlace.width(), kTabControlPlace.height());
    const int tabBarHeight = m_tabs->sizeHint().height();
    m_tabs->setGeometry(tabPlace.left() + 2, tabPlace.top(), tabPlace.width() - 4, tabBarHeight);

    // The pages stand over the pane, below the tabs whatever the font.
    const QPoint pageOrigin(m_units.X(kPageOrigin.x()),
                            std::max(m_units.Y(kPageOrigin.y()), tabPlace.top() + tabBarHeight + 6));
    for (QWidget* page : m_pages) {
        page->move(pageOrigin);
    }
    // The pane encloses the largest page plus a margin, even where that goes beyond the form's own
    // tab area.
    const int paneRight = std::max(tabPlace.right(), pageOrigin.x() + pageWidth + m_units.X(4));
    const int paneBottom = std::max(tabPlace.bottom(), pageOrigin.y() + pageHeight + m_units.Y(4));
    const int paneTop = tabPlace.top() + tabBarHeight - 1;
    // right() and bottom() name the last pixel inside, so a width is right - left + 1: 10 to 109
    // is 100 pixels.
    m_pane->setGeometry(tabPlace.left(), paneTop, paneRight - tabPlace.left() + 1,
                        paneBottom - paneTop + 1);

    // Keeps the form's gap below the pane: an area ending at unit 103 and a button at 110 leave
    // 110 - 103 - 1 = 6 units.
    const int quitTop = paneBottom + m_units.Y(kQuitButtonPlace.y() - kTabControlPlace.bottom() - 1);
    const QSize quitSize = m_units.Size(kQuitButtonPlace.width(), kQuitButtonPlace.height());
    const int windowWidth = std::max(m_units.X(kMainWidthUnits), paneRight + m_units.X(7));
    m_quit->setGeometry((windowWidth - quitSize.width()) / 2, quitTop, quitSize.width(),
                        quitSize.height());
    // The form's size is a minimum; larger pages or fonts make the window grow.
    const int windowHeight =
        std::max(m_units.Y(kMainHeightUnits), quitTop + quitSize.height() + m_units.Y(8));
    setFixedSize(windowWidth, windowHeight);
}

}  // namespace coupilo::gui
