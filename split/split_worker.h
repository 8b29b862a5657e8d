#pragma once
// The split run: reads its inputs from the split page, refuses what cannot work,
// then writes one track after another from the source, on bytes alone.
#include <optional>

#include "app/run_protocol.h"
#include "split/cut_point.h"

namespace coupilo::split {

// Controls of the split page that the worker reads.
inline constexpr int kSourceEditId = 1000;
inline constexpr int kTemplateEditId = 1001;
inline constexpr int kFolderEditId = 1006;
inline constexpr int kDurationListId = 1007;
inline constexpr int kEqualSegmentsBoxId = 1014;
inline constexpr char kSplitIdleCaption[] = "Créer pistes";

// The split page as its worker sees it: the page's controls, plus the record of
// each line of the duration list.
class SplitPageHost : public app::PageHost {
public:
    // The record of a line; empty for a line that does not exist.
    virtual std::optional<CutPoint> LineRecord(int line) = 0;
};

// Runs a whole split on the calling thread; the caller picks the thread.
app::RunOutcome SplitWorker(SplitPageHost& page);

}  // namespace coupilo::split
