#include "gui/split/split_page.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QToolTip>
#include <algorithm>
#include <limits>
#include <utility>

#include "gui/common/common_texts.h"
#include "gui/common/file_path.h"
#include "gui/common/list_keys.h"
#include "gui/split/silence_settings_dialog.h"
#include "gui/split/split_controls.h"
#include "gui/split/split_form.h"
#include "gui/split/split_texts.h"
#include "gui/split/track_info_dialog.h"
#include "app/file.h"
#include "mp3/stream_analysis.h"
#include "mp3/stream_report.h"
#include "split/path_template.h"
#include "cuts/silence_worker.h"
#include "cuts/cut_messages.h"
#include "split/split_messages.h"
#include "split/split_worker.h"

namespace coupilo::gui {

namespace {

// The silence search's buttons, numbered after the form's own controls, in the
// free room of the Options group: the wide
// one on the group's top line, right of its title, the narrow one right of
// "Grab Winamp Position".
constexpr QRect kDetectSilencesPlace{106, 140, 101, 11};
constexpr QRect kSilenceSettingsPlace{161, 152, 46, 12};

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// The stream facts of the chosen source, as its analysis stored them under keys
// 1 to 3; empty unless all three are there and the first frame lies in the file.
std::optional<mp3::StreamFacts> StoredStreamFacts(app::PropertyList* list) {
    const auto* kbps = static_cast<const app::StreamValue*>(app::FindProperty(list, app::KEY_BIT_RATE));
    const auto* index =
        static_cast<const app::StreamValue*>(app::FindProperty(list, app::KEY_BIT_RATE_INDEX));
    const auto* first =
        static_cast<const app::StreamValue*>(app::FindProperty(list, app::KEY_FIRST_FRAME));
    // A negative first frame has to be refused here: the cast to an unsigned offset below would
    // make it a huge position.
    if (kbps == nullptr || index == nullptr || first == nullptr || *first < 0) {
        return std::nullopt;
    }
    // A bit rate or index out of range is kept out of range, to be refused as such.
    auto asInt = [](app::StreamValue value) {
        // A bare cast of a value wider than int could wrap into the valid range: 4294967424 would
        // come out as 128. Clamped, it stays at the largest int.
        return static_cast<int>(std::clamp<app::StreamValue>(value, std::numeric_limits<int>::min(),
                                                             std::numeric_limits<int>::max()));
    };
    return mp3::StreamFacts{asInt(*kbps), asInt(*index), static_cast<std::uint64_t>(*first)};
}

// The source's duration, sampling rate and channel mode, for the bit-rate
// label's tooltip; empty when the file cannot be described.
QString SourceToolTip(const std::filesystem::path& path) {
    std::optional<app::File> file = app::File::OpenForReading(path);
    if (!file) {
        return {};
    }
    const mp3::StreamReport stream = mp3::DescribeStream(*file, false);
    if (stream.status != mp3::StreamReportStatus::Described) {
        return {};
    }
    const std::int64_t hundredths = std::max<std::int64_t>(mp3::DurationHundredths(stream), 0);
    const auto time = cuts::CutTime{static_cast<unsigned>(hundredths / 6000),
                                     static_cast<unsigned>(hundredths / 100 % 60),
                                     static_cast<unsigned>(hundredths % 100)};
    const char* mode = "stéréo";
    switch (mp3::ChannelModeOf(stream.audioHeader)) {
    case 1: mode = "stéréo joint"; break;
    case 2: mode = "double canal"; break;
    case 3: mode = "mono"; break;
    default: break;
    }
    return QStringLiteral("Durée : %1\nÉchantillonnage : %2 Hz\nCanaux : %3")
        .arg(FromUtf8(cuts::FormatCutTime(time)))
        .arg(mp3::SamplingRateHzOf(stream.audioHeader))
        .arg(QString::fromUtf8(mode));
}

// The audio's duration from the frame data, in hundredths; 0 when unknown.
std::int32_t SourceDuration(const std::filesystem::path& path) {
    std::optional<app::File> file = app::File::OpenForReading(path);
    if (!file) {
        return 0;
    }
    const mp3::StreamReport stream = mp3::DescribeStream(*file, false);
    if (stream.status != mp3::StreamReportStatus::Described) {
        return 0;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(mp3::DurationHundredths(stream), 0,
                                                              cuts::kLatestPosition));
}

// "Artiste – Titre" for a line whose track is named; empty for one that is not.
QString TrackToolTip(const cuts::CutPoint& record) {
    QStringList parts;
    for (const std::string* part : {&record.artist, &record.title}) {
        if (!part->empty()) {
            parts.append(QString::fromStdString(*part));
        }
    }
    return parts.join(QStringLiteral(" \u2013 "));
}

// The folder of a track, as the user reads it.
QString FolderText(const std::filesystem::path& track) {
    return QDir::toNativeSeparators(QFileInfo(ToQString(track)).absolutePath());
}

// The page's host for a split run, in front of the window's: the run's final
// message (the one after WorkerDone) is held until the run has returned, so
// that what the outcome leaves to say can be added below it.
class SplitRunHost final : public app::RunHost {
public:
    SplitRunHost(app::RunHost& page, SplitRunNotes notes) : m_page(page), m_notes(std::move(notes)) {}

    std::string Caption() override { return m_page.Caption(); }
    void SetCaption(const std::string& caption) override { m_page.SetCaption(caption); }
    void SetStatus(const std::string& text) override { m_page.SetStatus(text); }
    void EnableChildren(bool enabled) override { m_page.EnableChildren(enabled); }
    void ShowMessage(const std::string& text, app::MessageIcon icon) override {
        if (!m_done) {
            m_page.ShowMessage(text, icon);
            return;
        }
        m_held = Held{QString::fromStdString(text), icon};
    }
    void ShowProgress(std::uint64_t doneBytes, std::uint64_t totalBytes) override {
        m_page.ShowProgress(doneBytes, totalBytes);
    }
    bool StopNow() override { return m_page.StopNow(); }
    void ExplainFailure(const std::filesystem::path& file, std::error_code reason) override {
        m_page.ExplainFailure(file, reason);
    }
    void FileWritten(const std::filesystem::path& path, std::uint64_t sizeBytes) override {
        ++m_written;
        m_lastWritten = path;
        m_page.FileWritten(path, sizeBytes);
    }
    void WorkerDone() override {
        m_done = true;
        m_page.WorkerDone();
    }

    // Shows the held message, with the lines the outcome adds.
    void ShowFinalMessage(app::RunOutcome outcome) {
        if (!m_held) {
            return;
        }
        QStringList added;
        if (outcome == app::RunOutcome::Stopped) {
            if (m_written == 0) {
                added << QString::fromUtf8(kNoTrackKeptLine);
            } else if (m_written == 1) {
                added << QString::fromUtf8(kOneTrackKeptLine).arg(FolderText(m_lastWritten));
            } else {
                added << QString::fromUtf8(kTracksKeptLine).arg(m_written).arg(FolderText(m_lastWritten));
            }
        } else if (outcome == app::RunOutcome::Completed) {
            if (m_notes.timesBeyondEnd > 0) {
                added << QString::fromUtf8(kFewerTracksLine).arg(m_written).arg(m_notes.listedTimes);
            }
            if (m_notes.noFolderChosen && m_written > 0) {
                added << QString::fromUtf8(kTracksInSourceFolderLine).arg(FolderText(m_lastWritten));
            }
        }
        QString text = m_held->text;
        for (const QString& line : added) {
            text += QStringLiteral("\n\n") + line;
        }
        m_page.ShowMessage(text.toStdString(), m_held->icon);
    }

private:
    struct Held {
        QString text;
        app::MessageIcon icon;
    };
    app::RunHost& m_page;
    SplitRunNotes m_notes;
    bool m_done = false;
    std::optional<Held> m_held;
    int m_written = 0;
    std::filesystem::path m_lastWritten;
};

// The first few paths, one a line, then how many more.
QString ShortPathList(const QStringList& paths) {
    constexpr int kShown = 5;
    QStringList lines = paths.mid(0, kShown);
    if (paths.size() > kShown) {
        lines << QString::fromUtf8(kMoreFilesLine).arg(paths.size() - kShown);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

SplitPage::SplitPage(app::PropertyList* properties, Dialogs& dialogs,
                     std::unique_ptr<PlayerPosition> player, QWidget* parent)
    : RunPage(properties, dialogs, parent), m_player(std::move(player)) {
    setObjectName(QStringLiteral("splitPage"));
    BuildForm(this, SplitForm());
    AddProgressBar(kSplitProgressPlace);
    m_silenceParameters.acceptVariableBitRate =
        QSettings().value(QString::fromUtf8(kAcceptVbrSettingKey), false).toBool();

    m_source = Control<QLineEdit>(this, SplitControl::SourceEdit);
    m_template = Control<QLineEdit>(this, SplitControl::TemplateEdit);
    m_folder = Control<QLineEdit>(this, SplitControl::FolderEdit);
    m_time = Control<QLineEdit>(this, SplitControl::TimeEdit);
    m_list = Control<QListWidget>(this, SplitControl::DurationList);
    m_equalSegments = Control<QCheckBox>(this, SplitControl::EqualSegmentsBox);
    m_gapless = Control<QCheckBox>(this, SplitControl::GaplessBox);
    m_tagTracks = Control<QCheckBox>(this, SplitControl::TagTracksBox);
    m_bitRate = Control<QLabel>(this, SplitControl::BitRate);
    // Enter on a control that is not a push button presses "Ajouter durée".
    SetEnterButton(Control<QPushButton>(this, SplitControl::AddTime));

    m_detectSilences = new QPushButton(QString::fromUtf8(kDetectSilencesText), this);
    m_detectSilences->setObjectName(ControlObjectName(SplitControl::DetectSilences));
    SetFormPlace(m_detectSilences, kDetectSilencesPlace);
    m_silenceSettings = new QPushButton(QString::fromUtf8(kSilenceSettingsText), this);
    m_silenceSettings->setObjectName(ControlObjectName(SplitControl::SilenceSettings));
    SetFormPlace(m_silenceSettings, kSilenceSettingsPlace);
    m_showWaveform = new QCheckBox(QString::fromUtf8(kShowWaveformText), this);
    m_showWaveform->setObjectName(ControlObjectName(SplitControl::WaveformBox));
    m_showWaveform->setChecked(true);
    SetFormPlace(m_showWaveform, kWaveformBoxPlace);
    m_waveform = new WaveformStrip(this);
    m_waveform->setObjectName(ControlObjectName(SplitControl::Waveform));
    SetFormPlace(m_waveform, kWaveformPlace);
    // The option boxes below the page come last in the keyboard order, after
    // every control above them.
    QWidget::setTabOrder(m_silenceSettings, m_gapless);
    QWidget::setTabOrder(m_gapless, m_tagTracks);
    QWidget::setTabOrder(m_tagTracks, m_showWaveform);
    connect(m_showWaveform, &QCheckBox::toggled, this, &SplitPage::ShowWaveform);
    connect(m_waveform, &WaveformStrip::CursorTimeChosen, this, &SplitPage::AddWaveformTime);
    // Made after the form, they come last in the keyboard's order: the form's own
    // order stays as it is.
    connect(m_detectSilences, &QPushButton::clicked, this, &SplitPage::DetectSilences);
    connect(m_silenceSettings, &QPushButton::clicked, this, &SplitPage::OpenSilenceSettings);
    connect(this, &RunPage::RunFinished, this, &SplitPage::AfterRun);

    m_template->setMaxLength(kNameTemplateMaxChars);
    m_template->setText(QString::fromUtf8(split::kDefaultNameTemplate));
    // The widest status a split shows, for the room its label needs.
    SetWidestText(StatusText(), QString::fromStdString(split::SplitStatusText(0)));

    // A dropped file is the page's to take, never text for an edit: the first
    // MP3 file of the drag becomes the source.
    AcceptDroppedFiles({m_source, DropArea::Page,
                        [](const QString& path) {
                            return path.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive);
                        },
                        [this](const QStringList& paths) { ChooseSourceFile(paths.first()); }});
    m_template->setAcceptDrops(false);
    m_time->setAcceptDrops(false);
    // The reason a typed time was not added holds until the time is changed.
    connect(m_time, &QLineEdit::textEdited, this, [this] { m_time->setToolTip({}); });

    auto onClick = [this](int id, void (SplitPage::*command)()) {
        connect(Control<QPushButton>(this, id), &QPushButton::clicked, this, command);
    };
    onClick(SplitControl::ChooseSource, &SplitPage::ChooseSource);
    onClick(SplitControl::AddTime, &SplitPage::AddTypedCutPoint);
    onClick(SplitControl::NameTrack, &SplitPage::OpenTrackInfo);
    onClick(SplitControl::FieldsInfo, &SplitPage::ShowFieldsText);
    onClick(SplitControl::ChooseFolder, &SplitPage::ChooseFolder);
    onClick(SplitControl::Grab, &SplitPage::GrabPlayerPosition);
    onClick(SplitControl::Action, &SplitPage::StartOrStopSplit);
    onClick(SplitControl::RemoveTime, &SplitPage::RemoveCutPoint);
    onClick(SplitControl::ClearList, &SplitPage::ClearDurationList);
    onClick(SplitControl::ImportCue, &SplitPage::ImportCueSheet);
    onClick(SplitControl::ExportCue, &SplitPage::ExportCueSheet);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &SplitPage::SyncSelectionFromList);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OpenTrackInfo(); });
    // Enter on the list keeps pressing the default button "Ajouter durée".
    AddListKey(m_list, QKeySequence(Qt::Key_Delete), Control<QPushButton>(this, SplitControl::RemoveTime));
    AddListKey(m_list, QKeySequence(Qt::Key_F2), Control<QPushButton>(this, SplitControl::NameTrack));

    if (m_player) {
        connect(m_player.get(), &PlayerPosition::Answered, this, &SplitPage::AddPlayerPosition);
        connect(m_player.get(), &PlayerPosition::NoPlayer, this, [this] {
            PageDialogs().ShowMessage(this, QString::fromUtf8(kNoPlayerMessage),
                                      app::MessageIcon::Warning);
        });
    }
    setFocusProxy(m_source);
}

SplitPage::~SplitPage() = default;

void SplitPage::ChooseSource() {
    const QString path = PageDialogs().OpenFile(this, QString::fromUtf8(kChooseSourceTitle),
                                                QString::fromUtf8(kMp3Filter));
    // A cancelled dialog gives an empty path. It must not reach ChooseSourceFile(), which would
    // clear the list of cut points.
    if (!path.isEmpty()) {
        ChooseSourceFile(path);
    }
}

void SplitPage::ChooseSourceFile(const QString& path) {
    const bool acceptVbr = m_silenceParameters.acceptVariableBitRate;
    const mp3::SourceReport report = mp3::CheckSource(ToPath(path), SharedProperties(), acceptVbr);
    if (report.accepted) {
        m_source->setText(path);
        // A variable-rate source shows its average rate; its first frame's says nothing.
        const std::optional<int> averageKbps = acceptVbr ? mp3::AverageBitRateKbps(ToPath(path)) : std::nullopt;
        m_bitRate->setText(FromUtf8(averageKbps ? mp3::VariableBitRateLabel(*averageKbps) : report.bitRateLabel));
        m_bitRate->setToolTip(SourceToolTip(ToPath(path)));
        // The times listed and the audio's ends found belonged to the previous
        // source. A refused file leaves that source loaded, and its list with it.
        ClearDurationList();
        m_audioStartPosition = 0;
        m_audioEndPosition.reset();
        ShowWaveform();
    } else if (!report.message.text.empty()) {
        // The analysis speaks for itself: its box has no owner window.
        PageDialogs().ShowMessage(nullptr, FromUtf8(report.message.text), report.message.icon);
    }
}

void SplitPage::ChooseFolder() {
    QString folder = PageDialogs().ChooseFolder(this, QString::fromUtf8(kChooseFolderTitle));
    if (folder.isEmpty()) {
        return;
    }
    const QChar separator = QLatin1Char(split::kFolderSeparator);
    // A folder that already ends in the separator, as a root directory can, does not get a second
    // one.
    if (!folder.endsWith(separator)) {
        folder += separator;
    }
    m_folder->setText(folder);
}

void SplitPage::AddTypedCutPoint() {
    SyncSelectionFromList();
    const std::string typed = m_time->text().toStdString();
    if (m_durations.AddTypedCutPoint(typed)) {
        AfterCutPointAdded();
        return;
    }
    // A time that is not added says why, beside the field that still holds it.
    const std::string used = cuts::CutToChars(typed, 9);
    if (QString::fromStdString(used).trimmed().isEmpty()) {
        return;
    }
    const std::optional<cuts::CutTime> time = cuts::ParseCutTime(used);
    const QString why = time ? QString::fromUtf8(kTimeAlreadyListed).arg(FromUtf8(cuts::FormatCutTime(*time)))
                             : QString::fromUtf8(kUnreadableTime).arg(m_time->text());
    m_time->setToolTip(why);
    m_time->selectAll();
    m_time->setFocus();
    QToolTip::showText(m_time->mapToGlobal(QPoint(0, m_time->height())), why, m_time);
}

// Only starts the query; the answer arrives later, in AddPlayerPosition() or as NoPlayer. The
// source path is set first because the D-Bus query copies it as Request() starts it, to prefer a
// player that has this file loaded.
void SplitPage::GrabPlayerPosition() {
    if (m_player) {
        m_player->SetSourceFile(m_source->text());
        m_player->Request();
    } else {
        PageDialogs().ShowMessage(this, QString::fromUtf8(kNoPlayerMessage),
                                  app::MessageIcon::Warning);
    }
}

void SplitPage::AddPlayerPosition(qint64 milliseconds) {
    // An answer that comes in after a run has started must not change its list.
    if (IsRunClaimed() || !m_list->isEnabled()) {
        return;
    }
    // Taken whole: an answer of 1000 minutes or more gives a text the list refuses.
    const std::optional<std::string> text = cuts::PlayerPositionText(milliseconds);
    if (!text) {
        return;
    }
    SyncSelectionFromList();
    cuts::CutPoint record;
    record.timeText = *text;
    if (m_durations.AddCutPoint(std::move(record))) {
        AfterCutPointAdded();
    }
}

void SplitPage::AfterCutPointAdded() {
    ShowDurationList();
    m_time->setToolTip({});
    m_time->clear();
    m_time->setFocus();
}

void SplitPage::RemoveCutPoint() {
    SyncSelectionFromList();
    m_durations.RemoveCutPoint();
    // The view is rebuilt as a whole, so it also takes over the line that m_durations has selected
    // after the removal.
    ShowDurationList();
}

// The album texts go with the list, or BuildSplitRequest() would hand them to a split of other cut
// points. The audio bounds stay: they belong to the source, and ChooseSourceFile() resets them
// itself.
void SplitPage::ClearDurationList() {
    m_durations.ClearDurationList();
    m_cueAlbumTitle.clear();
    m_cueAlbumArtist.clear();
    ShowDurationList();
}

void SplitPage::OpenTrackInfo() {
    SyncSelectionFromList();
    const std::optional<int> line = m_durations.Selected();
    if (!line) {
        return;
    }
    const cuts::CutPoint& record = m_durations.Line(*line);
    TrackInfoDialog dialog(this, FromUtf8(record.artist), FromUtf8(record.title));
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The list cannot change while the dialog is open; the line is checked anyway.
    if (*line < m_durations.Count()) {
        m_durations.SetTrackInfo(*line, dialog.Artist().toStdString(), dialog.Title().toStdString());
        if (QListWidgetItem* item = m_list->item(*line)) {
            item->setToolTip(TrackToolTip(m_durations.Line(*line)));
        }
    }
}

void SplitPage::ShowFieldsText() {
    PageDialogs().ShowMessage(this, QString::fromUtf8(kFieldsText), app::MessageIcon::None);
}

void SplitPage::StartOrStopSplit() {
    if (m_source->text().isEmpty() || m_template->text().isEmpty()) {
        PageDialogs().ShowMessage(this, QString::fromUtf8(kSplitFieldsMissing),
                                  app::MessageIcon::Warning);
        return;
    }
    // A press that would start a run first shows what the run would lose or
    // replace; a press during a run only asks it to stop.
    SplitRunNotes notes;
    if (CaptionText() == QString::fromUtf8(split::kSplitIdleCaption) && !IsRunClaimed() &&
        !ConfirmSplitPlan(notes)) {
        return;
    }
    HandleActionClick(split::kSplitIdleCaption, [this, notes] {
        return [request = BuildSplitRequest(), notes](app::RunHost& host) {
            SplitRunHost run(host, notes);
            const app::RunOutcome outcome = split::SplitWorker(request, run);
            run.ShowFinalMessage(outcome);
            return outcome;
        };
    });
}

bool SplitPage::ConfirmSplitPlan(SplitRunNotes& notes) {
    const split::SplitRequest request = BuildSplitRequest();
    const split::SplitPreview preview = split::PreviewSplit(request);
    notes.noFolderChosen = request.folder.empty();
    notes.listedTimes = static_cast<int>(request.lines.size());
    // A request the run refuses is the run's to report, with its own message.
    if (preview.outcome != app::RunOutcome::Completed) {
        return true;
    }
    if (!request.equalSegments && !preview.cutsAtOrBeyondEnd.empty()) {
        QStringList times;
        for (const std::int32_t position : preview.cutsAtOrBeyondEnd) {
            times << FromUtf8(cuts::FormatCutTime(cuts::CutTime::At(position)));
        }
        const std::int64_t end = std::clamp<std::int64_t>(preview.audioHundredths, 0,
                                                          std::numeric_limits<std::int32_t>::max());
        const QString question =
            QString::fromUtf8(kTimesBeyondEndQuestion)
                .arg(FromUtf8(cuts::FormatCutTime(cuts::CutTime::At(static_cast<std::int32_t>(end)))))
                .arg(ShortPathList(times))
                .arg(preview.tracks.size())
                .arg(request.lines.size());
        if (!PageDialogs().AskYesNo(this, question, app::MessageIcon::Warning)) {
            return false;
        }
        notes.timesBeyondEnd = static_cast<int>(times.size());
    }
    QStringList existing;
    for (const split::PlannedSplitTrack& track : preview.tracks) {
        const QFileInfo file(ToQString(track.path));
        // A link at the name, even one to nothing, is replaced too.
        if ((file.exists() || file.isSymLink()) && !file.isDir()) {
            existing << QDir::toNativeSeparators(file.absoluteFilePath());
        }
    }
    if (!existing.isEmpty() &&
        !PageDialogs().AskYesNo(this, QString::fromUtf8(kReplaceTracksQuestion).arg(ShortPathList(existing)),
                                app::MessageIcon::Warning)) {
        return false;
    }
    return true;
}

void SplitPage::DetectSilences() {
    if (m_source->text().isEmpty()) {
        PageDialogs().ShowMessage(this, QString::fromUtf8(kSilenceNoSource), app::MessageIcon::Warning);
        return;
    }
    HandleActionClick(split::kSplitIdleCaption, [this] {
        auto found = std::make_shared<cuts::SilenceResult>();
        m_pendingSilences = found;
        return [request = cuts::SilenceRequest{ToPath(m_source->text()), m_silenceParameters, split::kSplitIdleCaption},
                found](app::RunHost& host) { return cuts::SilenceWorker(request, host, *found); };
    });
}

void SplitPage::OpenSilenceSettings() {
    SilenceSettingsDialog dialog(this, m_silenceParameters);
    if (dialog.exec() == QDialog::Accepted) {
        m_silenceParameters = dialog.Parameters();
        QSettings().setValue(QString::fromUtf8(kAcceptVbrSettingKey), m_silenceParameters.acceptVariableBitRate);
    }
}

void SplitPage::AfterRun(app::RunOutcome outcome) {
    std::shared_ptr<cuts::SilenceResult> found = std::exchange(m_pendingSilences, nullptr);
    if (found && outcome == app::RunOutcome::Completed) {
        m_waveform->SetSilences(found->silences);
    }
    if (!found || outcome != app::RunOutcome::Completed || found->cuts.empty()) {
        return;
    }
    // Asked once the worker has gone, not inside its last call to the page.
    QMetaObject::invokeMethod(this, [this, found] { ReplaceWithSilences(*found); }, Qt::QueuedConnection);
}

void SplitPage::ReplaceWithSilences(const cuts::SilenceResult& result) {
    // A run started meanwhile owns the list now.
    if (IsRunClaimed()) {
        return;
    }
    const int count = static_cast<int>(result.cuts.size());
    if (m_durations.Count() > 1 &&
        !PageDialogs().AskYesNo(this, QString::fromStdString(cuts::ReplaceListQuestion(count)),
                                cuts::CutMessageFor(cuts::CutMessageId::SilenceReplaceList).icon)) {
        return;
    }
    m_durations.ClearDurationList();
    m_audioStartPosition = result.audioStartPosition.value_or(0);
    m_audioEndPosition = result.audioEndPosition;
    for (const cuts::SilenceCut& cut : result.cuts) {
        cuts::CutPoint record;
        record.timeText = cuts::FormatCutTime(cuts::CutTime::At(cut.position));
        m_durations.AddCutPoint(std::move(record));  // past 999:59.99 refused, as typed
    }
    ShowDurationList();
}

void SplitPage::ShowWaveform() {
    m_waveform->setVisible(m_showWaveform->isChecked());
    if (m_showWaveform->isChecked() && !m_source->text().isEmpty()) {
        const std::filesystem::path source = ToPath(m_source->text());
        m_waveform->SetSource(source, SourceDuration(source), m_silenceParameters.acceptVariableBitRate);
    } else {
        m_waveform->ClearSource();
    }
}

void SplitPage::AddWaveformTime(std::int32_t position) {
    // The list is the run's while one runs, as it is for the player's position.
    if (IsRunClaimed() || !m_list->isEnabled()) {
        return;
    }
    m_time->setText(FromUtf8(cuts::FormatCutTime(cuts::CutTime::At(position))));
    AddTypedCutPoint();
}

void SplitPage::ShowDurationList() {
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    std::vector<std::int32_t> positions;
    for (const cuts::CutPoint& record : m_durations.Lines()) {
        auto* item = new QListWidgetItem(FromUtf8(record.timeText), m_list);
        item->setData(Qt::UserRole, record.position);
        item->setToolTip(TrackToolTip(record));
        positions.push_back(record.position);
    }
    m_waveform->SetCutPositions(std::move(positions));
    if (const std::optional<int> line = m_durations.Selected()) {
        m_list->setCurrentRow(*line);
    } else {
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
    }
}

void SplitPage::SyncSelectionFromList() {
    // Asks for the selected items and not for the current row, because a list can have a current
    // row while nothing is selected. No selection is passed on as nullopt, not as row -1.
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        m_durations.Select(std::nullopt);
    } else {
        m_durations.Select(m_list->row(selected.front()));
    }
}

split::SplitRequest SplitPage::BuildSplitRequest() const {
    split::SplitRequest request;
    request.source = ToPath(m_source->text());
    request.stream = StoredStreamFacts(SharedProperties());
    request.nameTemplate = m_template->text().toStdString();
    request.folder = ToPath(m_folder->text());
    request.equalSegments = m_equalSegments->isChecked();
    request.lines = m_durations.Lines();
    request.options.gapless = m_gapless->isChecked();
    request.options.tagTracks = m_tagTracks->isChecked();
    request.options.albumTitle = m_cueAlbumTitle;
    request.options.albumArtist = m_cueAlbumArtist;
    request.options.acceptVariableBitRate = m_silenceParameters.acceptVariableBitRate;
    if (m_silenceParameters.trim) {
        request.options.keepFromPosition = m_audioStartPosition;
        request.options.keepUntilPosition = m_audioEndPosition;
    }
    return request;
}

}  // namespace coupilo::gui
