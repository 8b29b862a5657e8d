#pragma once
// A page that runs a background job from its action button (1023), shows the
// run's progress in its status text (1015) and a progress bar, and is locked
// while the job runs. The page builds the job's request at the click; the job
// then runs on a detached thread of its own and reaches the page only through a
// QtRunHost, which carries every call over to the page's thread and waits for
// it there. The page also presses its default button on Enter and takes the
// files dropped on it, as each page sets them up.
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/property_list.h"
#include "app/run_protocol.h"
#include "gui/common/dialogs.h"

namespace coupilo::gui {

// Workers started by any page that have not ended yet. Any thread.
int RunningWorkers();

class RunPage;

// The worker's view of its page. Built on the page's thread; every other call is
// made on the worker's thread.
class QtRunHost final : public app::RunHost {
public:
    explicit QtRunHost(RunPage* page);
    QtRunHost(const QtRunHost&) = delete;
    QtRunHost& operator=(const QtRunHost&) = delete;

    std::string Caption() override;
    void SetCaption(const std::string& caption) override;
    void SetStatus(const std::string& text) override;
    void EnableChildren(bool enabled) override;
    void ShowMessage(const std::string& text, app::MessageIcon icon) override;
    void ShowProgress(std::uint64_t doneBytes, std::uint64_t totalBytes) override;
    void WorkerDone() override;

    // After the worker has returned: releases the page's claim if the worker did
    // not, and tells the page the run is over.
    void Finish(app::RunOutcome outcome);

private:
    // Runs `call` with the page on the page's thread and waits for it; does
    // nothing once the page is gone.
    void OnPage(const std::function<void(RunPage&)>& call);

    QPointer<RunPage> m_page;  // read on the page's thread only
    bool m_released = false;
    int m_progressPermille = -1;
};

class RunPage : public QWidget {
    Q_OBJECT
public:
    // A run, its request already taken; called once on the worker's thread.
    using Worker = std::function<app::RunOutcome(app::RunHost&)>;

    RunPage(app::PropertyList* properties, Dialogs& dialogs, QWidget* parent);

    QPushButton* ActionButton() const;
    QLabel* StatusText() const;
    QProgressBar* ProgressBar() const { return m_progress; }
    // True from the click that starts a worker until that worker is done.
    bool IsRunClaimed() const { return m_claim.IsClaimed(); }

    // The page's side of its host, on the page's thread.
    QString CaptionText() const;
    void SetCaptionText(const QString& caption);
    void SetStatusText(const QString& text);
    void SetChildrenEnabled(bool enabled);
    void ShowPageMessage(const QString& text, app::MessageIcon icon);
    void ShowRunProgress(int permille);
    void ReleaseRun();
    void EndRun(app::RunOutcome outcome);

signals:
    // Each status text a run sets, on the page's thread, while the worker waits.
    void StatusShown(const QString& text);
    // The run's worker has returned.
    void RunFinished(coupilo::app::RunOutcome outcome);

protected:
    app::PropertyList* SharedProperties() const { return m_properties; }
    Dialogs& PageDialogs() const { return m_dialogs; }
    // After the page's form is built: adds the progress bar at `place`.
    void AddProgressBar(const QRect& place);
    // The action button's click, once the page's own check of its fields passed.
    // `prepare` is called only when a run starts, on the page's thread: it reads
    // the page's fields into the run's request and returns the run.
    void HandleActionClick(const char* idleCaption, const std::function<Worker()>& prepare);

    // Enter on a control of the page that does not take it itself (a push
    // button presses itself) presses `button` while that is enabled.
    void SetEnterButton(QAbstractButton* button);

    // Where on the page dropped files may land.
    enum class DropArea {
        Page,    // anywhere
        Target,  // over the target control only; the drag is still let in
                 // anywhere on the page, so that one that enters elsewhere is
                 // seen reaching the control
    };
    // Which dropped files the page takes, and what it does with them.
    struct DropRule {
        // Nothing is taken while this control is disabled or a run is claimed.
        QWidget* target;
        DropArea area;
        // A path (in the platform's separators) the page would take; every
        // path when empty. Only regular files are offered.
        std::function<bool(const QString& path)> accepts;
        // The paths taken, in the drag's order; never empty.
        std::function<void(const QStringList& paths)> take;
    };
    // Lets files be dropped on the page, by `rule`.
    void AcceptDroppedFiles(DropRule rule);

    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The dropped paths the page takes; `atTarget` also asks that the event
    // stand over the target when the rule's area is DropArea::Target.
    QStringList DroppedFiles(const QDropEvent* event, bool atTarget) const;
    void StartWorker(Worker worker);
    // From the click that starts a worker until the worker takes the page (or
    // ends at its intake): a busy cursor, and an action button that takes no
    // second click, while the worker reads its inputs.
    void ShowStarting();
    void EndStarting();

    app::PropertyList* m_properties;
    Dialogs& m_dialogs;
    QProgressBar* m_progress = nullptr;
    app::RunClaim m_claim;
    bool m_starting = false;
    QAbstractButton* m_enterButton = nullptr;  // a control of the page
    std::optional<DropRule> m_drop;
};

}  // namespace coupilo::gui
