#pragma once
// The split page's form (resource 111) and its track-info dialog's (119).
#include "gui/common/form.h"

namespace coupilo::gui {

FormTemplate SplitForm();      // 111
FormTemplate TrackInfoForm();  // 119

// The page's own controls end at 294 units; the waveform's box and strip come
// below them.
inline constexpr QRect kWaveformBoxPlace{6, 295, 100, 9};
inline constexpr QRect kWaveformPlace{6, 306, 208, 52};
inline constexpr int kSplitFormHeight = 362;

// The progress bar of a run, below the page's status text.
inline constexpr QRect kSplitProgressPlace{92, 270, 101, 5};

}  // namespace coupilo::gui
