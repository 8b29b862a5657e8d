#pragma once
// The join page's form (resource 112).
#include "gui/common/form.h"

namespace coupilo::gui {

FormTemplate JoinForm();  // 112

// The progress bar of a run, below the page's status text.
inline constexpr QRect kJoinProgressPlace{43, 264, 122, 5};

}  // namespace coupilo::gui
