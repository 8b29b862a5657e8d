#include <QFileInfo>
#include <filesystem>

#include "gui/common/file_path.h"
#include "gui/split/split_page.h"
#include "gui/split/split_texts.h"
#include "cuts/cue_sheet.h"

namespace coupilo::gui {

// "Importer Durée Piste d'un fichier .CUE": the sheet's tracks, with their
// artists and titles, replace the duration list, as a new source empties it.
// A sheet that cannot be read or used leaves the list as it was.
void SplitPage::ImportCueSheet() {
    const QString path = PageDialogs().OpenFile(this, QString::fromUtf8(kImportCueTitle),
                                                QString::fromUtf8(cuts::kCueFileFilter));
    // A run claimed while the chooser was open keeps the list it was started with.
    if (path.isEmpty() || IsRunClaimed()) {
        return;
    }
    // With several FILE entries the sheet's tracks for this source are taken.
    const QString sourceName = QFileInfo(m_source->text()).fileName();
    cuts::CueImport sheet = cuts::ImportCueSheetFile(ToPath(path), sourceName.toStdString());
    if (sheet.status != cuts::CueImportStatus::Imported) {
        PageDialogs().ShowMessage(this, QString::fromUtf8(cuts::CueImportMessage(sheet.status)),
                                  app::MessageIcon::Warning);
        return;
    }
    m_durations = std::move(sheet.list);
    m_cueAlbumTitle = sheet.albumTitle;
    m_cueAlbumArtist = sheet.albumPerformer;
    ShowDurationList();
}

// "Exporter Durée Piste vers fichier .CUE": the duration list, with artists and
// titles, as a sheet for the source (its file name without folder) or, with no
// source yet, for an .mp3 of the sheet's own name.
void SplitPage::ExportCueSheet() {
    // A list the sheet cannot hold is refused before the user picks a file.
    const cuts::CueExportStatus fit = cuts::ExportCueSheet(m_durations.Lines(), {}).status;
    if (fit != cuts::CueExportStatus::Written) {
        PageDialogs().ShowMessage(this, QString::fromUtf8(cuts::CueExportMessage(fit)),
                                  app::MessageIcon::Warning);
        return;
    }
    const QString path =
        PageDialogs().SaveFile(this, QString::fromUtf8(kExportCueTitle),
                               QString::fromUtf8(cuts::kCueFileFilter), QStringLiteral("cue"),
                               OverwritePrompt::Yes);
    if (path.isEmpty()) {
        return;
    }
    const QString source = m_source->text();
    const QString audioName = source.isEmpty()
                                  ? QFileInfo(path).completeBaseName() + QStringLiteral(".mp3")
                                  : QFileInfo(source).fileName();
    const cuts::CueExportStatus status = cuts::ExportCueSheetFile(
        ToPath(path), m_durations.Lines(), audioName.toStdString(),
        source.isEmpty() ? std::filesystem::path() : ToPath(source));
    if (status != cuts::CueExportStatus::Written) {
        PageDialogs().ShowMessage(this, QString::fromUtf8(cuts::CueExportMessage(status)),
                                  app::MessageIcon::Warning);
    }
}

}  // namespace coupilo::gui
