#pragma once
// The six forms of the window, by their resource numbers: 101 the main window,
// 103 the about page, 111 the split page, 112 the join page, 113 the help page
// and 119 the track-info dialog.
#include "gui/common/form.h"

namespace coupilo::gui {

// The main window holds only the tab control and the quit button; the pages
// stand over the tab control's display area.
inline constexpr int kMainWidthUnits = 254;
inline constexpr int kMainHeightUnits = 343;
inline constexpr int kTabControlId = 1044;
inline constexpr int kQuitButtonId = 1027;
inline constexpr QRect kTabControlPlace{7, 7, 240, 308};
inline constexpr QRect kQuitButtonPlace{95, 320, 62, 15};
// Where a page's top left corner stands in the main window.
inline constexpr QPoint kPageOrigin{16, 25};

FormTemplate AboutForm();      // 103
FormTemplate SplitForm();      // 111
FormTemplate JoinForm();       // 112
FormTemplate HelpForm();       // 113
FormTemplate TrackInfoForm();  // 119

// The progress bar of a run, below the status text of each run page.
inline constexpr QRect kSplitProgressPlace{92, 270, 101, 5};
inline constexpr QRect kJoinProgressPlace{43, 264, 122, 5};

}  // namespace coupilo::gui
