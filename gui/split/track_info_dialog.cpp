/*
 * Builds a frameless modal popup from its form description, fills two edits with the texts given
 * and hands back what they hold afterwards. BuildForm has to run before the controls can be looked
 * up and wired to QDialog's accept and reject.
 */
#include "gui/split/track_info_dialog.h"

#include <QPushButton>

#include "gui/split/split_controls.h"
#include "gui/split/split_form.h"
#include "cuts/cut_point.h"

namespace coupilo::gui {

TrackInfoDialog::TrackInfoDialog(QWidget* owner, const QString& artist, const QString& title)
    // No caption: a bordered popup over its page.
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("trackInfoDialog"));
    setModal(true);
    BuildForm(this, TrackInfoForm());
    setStyleSheet(FormStyleSheet() +
                  QStringLiteral("QDialog#trackInfoDialog { border: 1px solid palette(dark); }"));
    // Has the style sheet's border painted, which stands in for the missing window frame.
    setAttribute(Qt::WA_StyledBackground);

    PlaceForm(this, UnitsToFit(this, DialogUnits(font())));

    m_artist = Control<QLineEdit>(this, TrackInfoControl::ArtistEdit);
    m_title = Control<QLineEdit>(this, TrackInfoControl::TitleEdit);
    for (QLineEdit* edit : {m_artist, m_title}) {
        // The limit also cuts a longer text passed in, not just typed input.
        edit->setMaxLength(static_cast<int>(cuts::kMaxNameChars));
    }
    m_artist->setText(artist);
    m_title->setText(title);

    auto* ok = Control<QPushButton>(this, TrackInfoControl::Ok);
    auto* cancel = Control<QPushButton>(this, TrackInfoControl::Cancel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_artist->setFocus();
}

// Untrimmed, and the same after Cancel as after OK, so the caller must go by the dialog's result.
QString TrackInfoDialog::Artist() const {
    return m_artist->text();
}

QString TrackInfoDialog::Title() const {
    return m_title->text();
}

}  // namespace coupilo::gui
