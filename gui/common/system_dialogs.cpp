/*
 * Puts up the modal file choosers and message boxes behind the Dialogs interface. The choosers
 * differ in how they set up a QFileDialog; each then goes through RunChooser, which sizes it,
 * shows it and turns a cancel into an empty list. That list becomes an empty string or, for
 * OpenFiles, no selection. The message boxes share one caption and one icon mapping, and no dialog
 * outlives the call that shows it.
 */
#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

#include "gui/common/common_texts.h"
#include "gui/common/dialogs.h"

namespace coupilo::gui {

namespace {

// The pages work in the platform's own separators (backslashes on Windows).
QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Qt's own chooser opens at a size that cuts its columns ("313...KiB"): it
// gets room for about 100 characters across and 26 lines, within the screen.
// A platform's native chooser keeps its own size.
void GiveRoom(QFileDialog& dialog) {
    const QFontMetrics metrics = dialog.fontMetrics();
    QSize size(metrics.averageCharWidth() * 100, metrics.lineSpacing() * 26);
    if (const QScreen* screen = dialog.screen()) {
        // At most nine tenths of the area that panels and taskbars leave free: 1920 by 1040 pixels
        // limits the dialog to 1728 by 936.
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    }
    // The size hint has the last word, so a small screen does not squeeze the dialog below the
    // size its layout asks for.
    dialog.resize(size.expandedTo(dialog.sizeHint()));
    // The details view: the name column takes what the others leave.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

// The chosen paths, or none when cancelled.
QStringList RunChooser(QFileDialog& dialog) {
    GiveRoom(dialog);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}

class SystemDialogs final : public Dialogs {
public:
    QString OpenFile(QWidget* owner, const QString& title, const QString& filter) override {
        QFileDialog dialog(owner, title, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        const QStringList paths = RunChooser(dialog);
        return paths.isEmpty() ? QString() : Native(paths.front());
    }

    std::optional<FileSelection> OpenFiles(QWidget* owner, const QString& title,
                                           const QString& filter) override {
        QFileDialog dialog(owner, title, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        const QStringList paths = RunChooser(dialog);
        // A cancel has to leave here, as front() below needs at least one path.
        if (paths.isEmpty()) {
            return std::nullopt;
        }
        // The chooser picks its files in one folder.
        FileSelection selection;
        // For C:/Music/a.mp3 on Windows the folder is C:\Music and the name a.mp3. A root folder
        // keeps its trailing separator, so whoever joins the two must check before adding one.
        selection.folder = Native(QFileInfo(paths.front()).absolutePath());
        for (const QString& path : paths) {
            selection.names.append(QFileInfo(path).fileName());
        }
        return selection;
    }

    QString SaveFile(QWidget* owner, const QString& title, const QString& filter,
                     const QString& defaultSuffix, OverwritePrompt prompt) override {
        QFileDialog dialog(owner, title, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The dialog adds this to a name typed without an extension, so the path returned may
        // differ from what was typed.
        dialog.setDefaultSuffix(defaultSuffix);
        // The option is worded in the negative: No sets it, and an existing file's path then comes
        // back without a question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, prompt == OverwritePrompt::No);
        const QStringList paths = RunChooser(dialog);
        return paths.isEmpty() ? QString() : Native(paths.front());
    }

    QString ChooseFolder(QWidget* owner, const QString& title) override {
        QFileDialog dialog(owner, title, QString());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        const QStringList paths = RunChooser(dialog);
        return paths.isEmpty() ? QString() : Native(paths.front());
    }

    void ShowMessage(QWidget* owner, const QString& text, app::MessageIcon icon) override {
        QMessageBox box(BoxIcon(icon), QString::fromUtf8(kMessageCaption), text, QMessageBox::Ok, owner);
        // Left to detect the format, Qt could take text that looks like HTML for markup and show a
        // message or a file name altered.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    bool AskYesNo(QWidget* owner, const QString& text, app::MessageIcon icon) override {
        QMessageBox box(BoxIcon(icon), QString::fromUtf8(kMessageCaption), text,
                        QMessageBox::Yes | QMessageBox::No, owner);
        box.setTextFormat(Qt::PlainText);
        // button() finds these two because both were asked for above. Only their labels change, so
        // the result is still compared with Yes.
        box.button(QMessageBox::Yes)->setText(QString::fromUtf8(kYesButton));
        box.button(QMessageBox::No)->setText(QString::fromUtf8(kNoButton));
        // Enter at the start, Escape and closing the box all mean No, so true comes back only from
        // a deliberate Yes.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

private:
    static QMessageBox::Icon BoxIcon(app::MessageIcon icon) {
        switch (icon) {
        case app::MessageIcon::Information:
            return QMessageBox::Information;
        case app::MessageIcon::Warning:
            return QMessageBox::Warning;
        case app::MessageIcon::None:
            break;
        }
        return QMessageBox::NoIcon;
    }
};

}  // namespace

std::unique_ptr<Dialogs> CreateSystemDialogs() {
    return std::make_unique<SystemDialogs>();
}

}  // namespace coupilo::gui
