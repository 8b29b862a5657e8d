#pragma once
// The small modal dialog in which the user names the track that starts at one
// cut point: its artist and its title, at most 100 characters each.
#include <QDialog>
#include <QLineEdit>

namespace coupilo::gui {

class TrackInfoDialog : public QDialog {
    Q_OBJECT
public:
    TrackInfoDialog(QWidget* owner, const QString& artist, const QString& title);

    QString Artist() const;
    QString Title() const;

private:
    QLineEdit* m_artist;
    QLineEdit* m_title;
};

}  // namespace coupilo::gui
