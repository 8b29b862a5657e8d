#pragma once
// The pages' one way to file choosers and message boxes, so that tests can
// script the answers and record what was asked.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/run_protocol.h"

namespace coupilo::gui {

// A multiple selection as the chooser gives it: the folder the names are in, then
// the names alone, in the chooser's order. The page puts them together.
struct FileSelection {
    QString folder;
    QStringList names;
};

enum class OverwritePrompt { No, Yes };

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // One existing file; empty when cancelled.
    virtual QString OpenFile(QWidget* owner, const QString& title, const QString& filter) = 0;
    // One or more existing files; empty when cancelled.
    virtual std::optional<FileSelection> OpenFiles(QWidget* owner, const QString& title,
                                                   const QString& filter) = 0;
    // A file to write; `defaultSuffix` (without the point) is added to a name
    // without one. Empty when cancelled.
    virtual QString SaveFile(QWidget* owner, const QString& title, const QString& filter,
                             const QString& defaultSuffix, OverwritePrompt prompt) = 0;
    // An existing folder; empty when cancelled.
    virtual QString ChooseFolder(QWidget* owner, const QString& title) = 0;
    // A message box with the caption "MP3 Coupilo" and an OK button; returns when
    // dismissed. A null owner gives a box of its own, owned by no window.
    virtual void ShowMessage(QWidget* owner, const QString& text, app::MessageIcon icon) = 0;
    // A question with the caption "MP3 Coupilo" and the buttons Oui and Non;
    // true for Oui. Closing the box answers Non.
    virtual bool AskYesNo(QWidget* owner, const QString& text, app::MessageIcon icon) = 0;
};

// Qt's file dialogs and message boxes.
std::unique_ptr<Dialogs> CreateSystemDialogs();

}  // namespace coupilo::gui
