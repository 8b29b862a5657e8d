#include "gui/split/split_page.h"

namespace coupilo::gui {

// Reading and writing .cue files: not offered yet, the buttons do nothing.
void SplitPage::ImportCueSheet() {}

void SplitPage::ExportCueSheet() {}

}  // namespace coupilo::gui
