#pragma once
// What the page tests share: a scripted Dialogs that records every call, a media
// player that answers what the test tells it, and small helpers.
#include <QApplication>
#include <QList>
#include <QPushButton>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <functional>
#include <optional>

#include "gui/app/dialogs.h"
#include "gui/app/form.h"
#include "gui/split/player_position.h"

namespace coupilo::test {

struct ShownMessage {
    QWidget* owner = nullptr;
    QString text;
    app::MessageIcon icon = app::MessageIcon::None;
};

struct ChooserCall {
    QString kind;  // "open", "openMany", "save", "folder"
    QWidget* owner = nullptr;
    QString title;
    QString filter;
    QString defaultSuffix;
    gui::OverwritePrompt prompt = gui::OverwritePrompt::No;
};

// Answers the choosers from queues (an empty queue answers "cancelled") and
// records every call. A message calls `onMessage` while it is "shown".
class RecordingDialogs final : public gui::Dialogs {
public:
    QQueue<QString> openAnswers;
    QQueue<std::optional<gui::FileSelection>> openManyAnswers;
    QQueue<QString> saveAnswers;
    QQueue<QString> folderAnswers;
    QList<ChooserCall> choosers;
    QList<ShownMessage> messages;
    std::function<void(const ShownMessage&)> onMessage;

    QString OpenFile(QWidget* owner, const QString& title, const QString& filter) override {
        choosers.append({QStringLiteral("open"), owner, title, filter, {}, {}});
        return openAnswers.isEmpty() ? QString() : openAnswers.dequeue();
    }
    std::optional<gui::FileSelection> OpenFiles(QWidget* owner, const QString& title,
                                                const QString& filter) override {
        choosers.append({QStringLiteral("openMany"), owner, title, filter, {}, {}});
        return openManyAnswers.isEmpty() ? std::nullopt : openManyAnswers.dequeue();
    }
    QString SaveFile(QWidget* owner, const QString& title, const QString& filter,
                     const QString& defaultSuffix, gui::OverwritePrompt prompt) override {
        choosers.append({QStringLiteral("save"), owner, title, filter, defaultSuffix, prompt});
        return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
    }
    QString ChooseFolder(QWidget* owner, const QString& title) override {
        choosers.append({QStringLiteral("folder"), owner, title, {}, {}, {}});
        return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
    }
    void ShowMessage(QWidget* owner, const QString& text, app::MessageIcon icon) override {
        // Only the page's own thread may show a box.
        QVERIFY(QThread::currentThread() == qApp->thread());
        messages.append({owner, text, icon});
        if (onMessage) {
            onMessage(messages.back());
        }
    }
};

// A player whose answer the test gives after Request().
class FakePlayerPosition final : public gui::PlayerPosition {
public:
    int requests = 0;
    void Request() override { ++requests; }
    void Answer(qint64 milliseconds) { emit Answered(milliseconds); }
    void Absent() { emit NoPlayer(); }
};

template <class T = QWidget>
T* Find(const QWidget* page, int id) {
    T* control = gui::Control<T>(page, id);
    if (control == nullptr) {
        qFatal("no control %d", id);
    }
    return control;
}

inline void Click(const QWidget* page, int id) {
    QTest::mouseClick(Find<QPushButton>(page, id), Qt::LeftButton);
}

// The enabled state of every numbered control of a page, by number.
inline QMap<int, bool> EnabledStates(const QWidget* page) {
    QMap<int, bool> states;
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const int id = gui::ControlId(child);
        if (id != gui::kNoControlId) {
            states[id] = child->isEnabled();
        }
    }
    return states;
}

}  // namespace coupilo::test
