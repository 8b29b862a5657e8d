#pragma once
// The window's pages, one registration each, in the order of their tabs. A new
// page is a folder of its own under gui/ and one line in page_registration.cpp.
#include <QWidget>
#include <memory>
#include <span>

#include "app/property_list.h"
#include "gui/common/dialogs.h"
#include "gui/split/player_position.h"

namespace coupilo::gui {

// What the window hands every page it makes; each page takes what it needs.
// Lives only while the window makes its pages.
struct PageContext {
    app::PropertyList* properties;  // the program's list
    Dialogs& dialogs;               // outlives the window
    std::unique_ptr<PlayerPosition> player;  // taken by the split page
};

struct PageRegistration {
    const char* tabLabel;  // UTF-8, from the page's own texts
    // Makes the page as a child of `parent`, which owns it.
    QWidget* (*make)(PageContext& context, QWidget* parent);
};

// Every page, in tab order.
std::span<const PageRegistration> RegisteredPages();

}  // namespace coupilo::gui
