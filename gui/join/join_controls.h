#pragma once
// The join page's controls by the numbers its form gives them; a control is
// named "control<number>" (its objectName), by which the page, its form table
// and the tests find it. The enum sits in a struct so that its names are scoped
// while the numbers still convert to the int the form calls take.
#include "app/run_protocol.h"

namespace coupilo::gui {

struct JoinControl {
    enum Id : int {
        DestinationEdit = 1001,
        ChooseDestination = 1003,
        AddFiles = 1005,          // the default button: "Ajouter..."
        JoinList = 1007,
        Status = app::kStatusTextId,
        Action = app::kActionButtonId,
        RemoveFile = 1026,
        ClearList = 1027,
        Arrows = 1040,            // the up-down pair beside the list
        // Below the page's own controls.
        GaplessBox = 1062,        // "Trame Info pour le fichier joint"
    };
};

}  // namespace coupilo::gui
