#pragma once
// The split page's controls and those of its track-info dialog, by the numbers
// their forms give them; a control is named "control<number>" (its objectName),
// by which the page, its form table and the tests find it. Each enum sits in a
// struct of its own so that the names are scoped (SplitControl::ClearList beside
// JoinControl::ClearList) while the numbers still convert to the int the form
// calls take.
#include "app/run_protocol.h"

namespace coupilo::gui {

struct SplitControl {
    enum Id : int {
        SourceEdit = 1000,
        TemplateEdit = 1001,
        ChooseSource = 1002,
        AddTime = 1005,           // the default button: "Ajouter durée"
        FolderEdit = 1006,
        DurationList = 1007,
        FieldsInfo = 1008,
        TimeEdit = 1009,
        BitRate = 1010,
        EqualSegmentsBox = 1014,
        Status = app::kStatusTextId,
        ChooseFolder = 1018,
        Grab = 1019,              // "Grab Winamp Position"
        ImportCue = 1020,
        ExportCue = 1021,
        Action = app::kActionButtonId,
        RemoveTime = 1026,
        ClearList = 1027,
        NameTrack = 1028,
        // Made by the page after its form, in the Options group.
        DetectSilences = 1060,
        SilenceSettings = 1061,
        // Below the page's own controls.
        GaplessBox = 1062,        // "Pistes sans coupure"
        TagTracksBox = 1063,      // "Étiqueter les pistes"
        // Below those: the waveform strip and the box that shows it.
        WaveformBox = 1064,       // "Forme d'onde"
        Waveform = 1065,
    };
};

struct TrackInfoControl {
    enum Id : int {
        Ok = 1,
        Cancel = 2,
        ArtistEdit = 1058,
        TitleEdit = 1059,
    };
};

}  // namespace coupilo::gui
