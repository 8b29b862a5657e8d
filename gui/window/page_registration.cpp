/*
 * Builds a fixed table pairing each tab label with a captureless function that makes its page, and
 * hands it out as a span over static storage, so it stays valid for the whole run.
 */
#include "gui/window/page_registration.h"

#include "gui/join/join_page.h"
#include "gui/join/join_texts.h"
#include "gui/split/split_page.h"
#include "gui/split/split_texts.h"
#include "gui/window/about_page.h"
#include "gui/window/help_page.h"
#include "gui/window/window_texts.h"

namespace coupilo::gui {

namespace {

constexpr PageRegistration kPages[] = {
    {kSplitTabLabel,
     [](PageContext& context, QWidget* parent) -> QWidget* {
         // Moves the player out of the shared context: a page made later from it finds `player`
         // null.
         return new SplitPage(context.properties, context.dialogs, std::move(context.player), parent);
     }},
    {kJoinTabLabel,
     [](PageContext& context, QWidget* parent) -> QWidget* {
         return new JoinPage(context.properties, context.dialogs, parent);
     }},
    {kHelpTabLabel, [](PageContext&, QWidget* parent) -> QWidget* { return new HelpPage(parent); }},
    {kAboutTabLabel, [](PageContext&, QWidget* parent) -> QWidget* { return new AboutPage(parent); }},
};

}  // namespace

std::span<const PageRegistration> RegisteredPages() {
    return kPages;
}

}  // namespace coupilo::gui
