#pragma once
// The window's own forms, by their resource numbers: 101 the main window, 103
// the about page and 113 the help page. The pages' forms sit with the pages.
#include "gui/common/form.h"

namespace coupilo::gui {

// The main window holds only the tab control and the quit button; the pages
// stand over the tab control's display area.
inline constexpr int kMainWidthUnits = 254;
inline constexpr int kMainHeightUnits = 343;
inline constexpr QRect kTabControlPlace{7, 7, 240, 308};
inline constexpr QRect kQuitButtonPlace{95, 320, 62, 15};
// Where a page's top left corner stands in the main window.
inline constexpr QPoint kPageOrigin{16, 25};

FormTemplate AboutForm();  // 103
FormTemplate HelpForm();   // 113

}  // namespace coupilo::gui
