#pragma once
// What the page tests share: a scripted Dialogs that records every call, a media
// player that answers what the test tells it, the window built around both, and
// small helpers.
#include <QApplication>
#include <QList>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/property_list.h"
#include "gui/common/dialogs.h"
#include "gui/common/form.h"
#include "gui/window/main_window.h"
#include "gui/common/run_page.h"
#include "gui/split/player_position.h"
#include "support/scratch_dir.h"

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
    QQueue<bool> questionAnswers;  // an empty queue answers Non
    QList<ShownMessage> questions;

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
    bool AskYesNo(QWidget* owner, const QString& text, app::MessageIcon icon) override {
        if (QThread::currentThread() != qApp->thread()) {
            QTest::qFail("a question off the page's thread", __FILE__, __LINE__);
            return false;
        }
        questions.append({owner, text, icon});
        return !questionAnswers.isEmpty() && questionAnswers.dequeue();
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

// The window as the program builds it, on scripted dialogs and a fake player,
// with a scratch folder for the files a test writes. A page test derives from
// it beside QObject, and calls OpenWindow() from init() and CloseWindow() from
// cleanup().
class WindowFixture {
protected:
    ScratchDir* m_scratch = nullptr;
    app::PropertyList* m_properties = nullptr;
    RecordingDialogs* m_dialogs = nullptr;
    FakePlayerPosition* m_player = nullptr;  // owned by the window
    gui::MainWindow* m_window = nullptr;

    void OpenWindow() {
        m_scratch = new ScratchDir();
        m_properties = app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
        m_dialogs = new RecordingDialogs();
        auto player = std::make_unique<FakePlayerPosition>();
        m_player = player.get();
        m_window = new gui::MainWindow(m_properties, *m_dialogs, std::move(player));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // Waits first for any run a test left going.
    void CloseWindow() {
        QTRY_COMPARE(gui::RunningWorkers(), 0);
        delete m_window;
        delete m_dialogs;
        app::DestroyPropertyList(m_properties);
        delete m_scratch;
    }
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

// The texts of a page's list `listId`, top to bottom.
inline QStringList ListLines(const QWidget* page, int listId) {
    QStringList lines;
    auto* list = Find<QListWidget>(page, listId);
    for (int i = 0; i < list->count(); ++i) {
        lines << list->item(i)->text();
    }
    return lines;
}

// The row selected in a page's list `listId`, or -1.
inline int SelectedRow(const QWidget* page, int listId) {
    auto* list = Find<QListWidget>(page, listId);
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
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

inline QString Caption(const gui::RunPage* page) {
    return page->ActionButton()->text();
}

// What a run looked like at its first status: caption, status, enabled states.
struct Seen {
    QString caption;
    QString status;
    QMap<int, bool> enabled;
    bool progressShown = false;
    int progressPermille = 0;
};

inline Seen Look(const gui::RunPage* page) {
    return {Caption(page), page->StatusText()->text(), EnabledStates(page),
            page->ProgressBar()->isVisibleTo(page), page->ProgressBar()->value()};
}

// Every control disabled but the action button and the status.
inline void VerifyLocked(const Seen& seen) {
    QVERIFY(!seen.enabled.isEmpty());
    for (auto it = seen.enabled.cbegin(); it != seen.enabled.cend(); ++it) {
        const bool mayBeEnabled = it.key() == app::kActionButtonId || it.key() == app::kStatusTextId;
        QVERIFY2(it.value() == mayBeEnabled, qPrintable(QString::number(it.key())));
    }
}

inline void VerifyAtRest(const gui::RunPage* page, const QString& idleCaption) {
    QCOMPARE(Caption(page), idleCaption);
    QCOMPARE(page->StatusText()->text(), QStringLiteral(" Etat : Vide"));
    for (bool enabled : EnabledStates(page)) {
        QVERIFY(enabled);
    }
    QVERIFY(!page->ProgressBar()->isVisibleTo(page));
    QVERIFY(!page->IsRunClaimed());
}

}  // namespace coupilo::test
