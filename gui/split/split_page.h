#pragma once
// The "Scier" tab: the source file, the name template and destination folder of
// the tracks, the duration list of cut points, and the split run.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gui/common/run_page.h"
#include "gui/split/player_position.h"
#include "cuts/cut_point.h"
#include "cuts/silence_detector.h"
#include "split/split_request.h"
#include "gui/split/waveform_strip.h"

namespace coupilo::gui {

// What the page found before a split, for the lines added to its final message.
struct SplitRunNotes {
    bool noFolderChosen = false;  // the tracks go to the source's folder
    int listedTimes = 0;          // lines of the duration list
    int timesBeyondEnd = 0;       // of them, at or past the end, as the user was told
};

class SplitPage : public RunPage {
    Q_OBJECT
public:
    // `properties` is the program's list (the stream facts of the source);
    // `player` answers "Grab Winamp Position".
    SplitPage(app::PropertyList* properties, Dialogs& dialogs,
              std::unique_ptr<PlayerPosition> player, QWidget* parent = nullptr);
    ~SplitPage() override;

    // The commands of the page's controls.
    void ChooseSource();
    // Analyses `path` as the new source, as a choice in the open dialog does.
    void ChooseSourceFile(const QString& path);
    void ChooseFolder();
    void AddTypedCutPoint();
    void GrabPlayerPosition();
    void RemoveCutPoint();
    void ClearDurationList();
    void OpenTrackInfo();
    void ShowFieldsText();
    void StartOrStopSplit();
    void ImportCueSheet();
    void ExportCueSheet();
    // "Détecter les silences": the search on the source as a run of the page;
    // its cut points replace the duration list (after a question when the list
    // holds more than the zero entry).
    void DetectSilences();
    // "Réglages…": the search's parameters, kept until the program ends.
    void OpenSilenceSettings();
    const cuts::SilenceParameters& SilenceParameters() const { return m_silenceParameters; }

    // The list behind the duration list (SplitControl::DurationList); after
    // changing it, call ShowDurationList.
    cuts::DurationList& Durations() { return m_durations; }
    void ShowDurationList();

    // The strip of the source's levels below the page (SplitControl::Waveform).
    WaveformStrip* Waveform() const { return m_waveform; }

    // The run's request, from the page's fields and the source's stream facts.
    split::SplitRequest BuildSplitRequest() const;

private:
    void AddPlayerPosition(qint64 milliseconds);
    void AfterCutPointAdded();
    void SyncSelectionFromList();
    void AfterRun(app::RunOutcome outcome);
    // Before a run: asks about times past the end of the source and about files
    // the tracks would replace; false when the user answers Non.
    bool ConfirmSplitPlan(SplitRunNotes& notes);
    void ReplaceWithSilences(const cuts::SilenceResult& result);
    // A double-click on the strip: its time, as typed and added with "Ajouter durée".
    void AddWaveformTime(std::int32_t position);
    // Reads the levels of the source shown when the strip is, stops otherwise.
    void ShowWaveform();

    cuts::DurationList m_durations;
    std::unique_ptr<PlayerPosition> m_player;
    QLineEdit* m_source;
    QLineEdit* m_template;
    QLineEdit* m_folder;
    QLineEdit* m_time;
    QListWidget* m_list;
    QCheckBox* m_equalSegments;
    QCheckBox* m_gapless;    // "Pistes sans coupure"
    QCheckBox* m_tagTracks;  // "Étiqueter les pistes"
    // The album of the last CUE sheet imported into the list, for the tags.
    std::string m_cueAlbumTitle;
    std::string m_cueAlbumArtist;
    QLabel* m_bitRate;
    QPushButton* m_detectSilences;
    QPushButton* m_silenceSettings;
    QCheckBox* m_showWaveform;  // "Forme d'onde"
    WaveformStrip* m_waveform;
    cuts::SilenceParameters m_silenceParameters;
    // What the search being run finds, read by the page once that run has ended.
    std::shared_ptr<cuts::SilenceResult> m_pendingSilences;
    // Where the audio of the source begins and ends, as the last search whose
    // cuts filled the list found them (one that trims); while the settings trim,
    // the split leaves out what lies outside. Forgotten when a source is chosen.
    std::int32_t m_audioStartPosition = 0;
    std::optional<std::int32_t> m_audioEndPosition;
};

}  // namespace coupilo::gui
