/*
 * Puts Qt's modal file choosers and message boxes behind the Dialogs interface, which callers get
 * from the factory at the end. Paths leave here in the platform's own separators, and a cancelled
 * chooser gives an empty string or an empty optional rather than an error. Nothing is kept between
 * calls, so they may come in any order; each returns once the user has answered.
 */
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "gui/app/app_texts.h"
#include "gui/app/dialogs.h"

namespace coupilo::gui {

namespace {

// The pages work in the platform's own separators (backslashes on Windows).
QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

class SystemDialogs final : public Dialogs {
public:
    QString OpenFile(QWidget* owner, const QString& title, const QString& filter) override {
        return Native(QFileDialog::getOpenFileName(owner, title, QString(), filter));
    }

    std::optional<FileSelection> OpenFiles(QWidget* owner, const QString& title,
                                           const QString& filter) override {
        const QStringList paths = QFileDialog::getOpenFileNames(owner, title, QString(), filter);
        // A cancelled chooser gives an empty list, and paths.front() below needs at least one
        // entry.
        if (paths.isEmpty()) {
            return std::nullopt;
        }
        // The chooser picks its files in one folder.
        FileSelection selection;
        // Choosing /music/a.mp3 and /music/b.mp3 gives the folder /music and the names a.mp3 and
        // b.mp3; the separator between them is left to the caller.
        selection.folder = Native(QFileInfo(paths.front()).absolutePath());
        for (const QString& path : paths) {
            selection.names.append(QFileInfo(path).fileName());
        }
        return selection;
    }

    QString SaveFile(QWidget* owner, const QString& title, const QString& filter,
                     const QString& defaultSuffix, OverwritePrompt prompt) override {
        // Built as an object because the static getSaveFileName has no parameter for a default
        // suffix.
        QFileDialog dialog(owner, title, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(defaultSuffix);
        // The option is a negative one: OverwritePrompt::No switches it on, Yes leaves Qt's
        // question in place.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, prompt == OverwritePrompt::No);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return {};
        }
        return Native(dialog.selectedFiles().front());
    }

    QString ChooseFolder(QWidget* owner, const QString& title) override {
        return Native(QFileDialog::getExistingDirectory(owner, title, QString(),
                                                        QFileDialog::ShowDirsOnly));
    }

    void ShowMessage(QWidget* owner, const QString& text, app::MessageIcon icon) override {
        // An icon value other than the two below leaves the box without a picture.
        QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
        if (icon == app::MessageIcon::Information) {
            boxIcon = QMessageBox::Information;
        } else if (icon == app::MessageIcon::Warning) {
            boxIcon = QMessageBox::Warning;
        }
        QMessageBox box(boxIcon, QString::fromUtf8(kMessageCaption), text, QMessageBox::Ok, owner);
        // Without this Qt guesses the format, and a text that looks like markup would be rendered
        // instead of shown as written.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    bool AskYesNo(QWidget* owner, const QString& text) override {
        QMessageBox box(QMessageBox::Question, QString::fromUtf8(kMessageCaption), text,
                        QMessageBox::Yes | QMessageBox::No, owner);
        box.setTextFormat(Qt::PlainText);
        // Only the labels change; the buttons stay Yes and No, which is what exec() reports below.
        box.button(QMessageBox::Yes)->setText(QString::fromUtf8(kYesText));
        box.button(QMessageBox::No)->setText(QString::fromUtf8(kNoText));
        // Enter on the untouched box and Escape both answer No, so true takes a deliberate choice.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }
};

}  // namespace

std::unique_ptr<Dialogs> CreateSystemDialogs() {
    return std::make_unique<SystemDialogs>();
}

}  // namespace coupilo::gui
