/*
 * Carries a background run between a worker thread and its page. A click on the action button goes
 * through HandleActionClick, which builds the run on the page's thread and hands it to
 * StartWorker; the detached worker then calls a QtRunHost, whose calls to the page block until the
 * application's thread has run them. EnableChildren ends the starting state, and WorkerDone or
 * Finish frees the claim, whichever comes first. A claimed run also turns away dropped files,
 * which go through one filter on enter, move and drop.
 */
#include "gui/common/run_page.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "gui/common/form.h"

namespace coupilo::gui {

namespace {

std::atomic<int> g_runningWorkers{0};

}  // namespace

int RunningWorkers() {
    return g_runningWorkers.load();
}

QtRunHost::QtRunHost(RunPage* page) : m_page(page) {}

void QtRunHost::OnPage(const std::function<void(RunPage&)>& call) {
    // On the page's own thread a blocking call would wait for itself forever.
    Q_ASSERT(QThread::currentThread() != qApp->thread());
    // Posted to the application object rather than the page, since the page may be destroyed while
    // the worker runs; its pointer is tested on the thread that destroys widgets. Capturing `call`
    // by reference works because the worker waits here until the lambda has run.
    QMetaObject::invokeMethod(
        qApp,
        [this, &call] {
            if (m_page) {
                call(*m_page);
            }
        },
        Qt::BlockingQueuedConnection);
}

std::string QtRunHost::Caption() {
    std::string caption;
    OnPage([&](RunPage& page) { caption = page.CaptionText().toStdString(); });
    return caption;
}

void QtRunHost::SetCaption(const std::string& caption) {
    OnPage([&](RunPage& page) { page.SetCaptionText(QString::fromStdString(caption)); });
}

void QtRunHost::SetStatus(const std::string& text) {
    OnPage([&](RunPage& page) { page.SetStatusText(QString::fromStdString(text)); });
}

void QtRunHost::EnableChildren(bool enabled) {
    OnPage([&](RunPage& page) { page.SetChildrenEnabled(enabled); });
}

void QtRunHost::ShowMessage(const std::string& text, app::MessageIcon icon) {
    OnPage([&](RunPage& page) { page.ShowPageMessage(QString::fromStdString(text), icon); });
}

void QtRunHost::ShowProgress(std::uint64_t doneBytes, std::uint64_t totalBytes) {
    int permille = 0;
    if (totalBytes > 0) {
        // Clamped first, so the result stays within 0 to 1000: 300 of 1200 bytes gives 250, and
        // 1300 of 1200 gives 1000. A total of zero leaves it at 0.
        permille = static_cast<int>(std::min<std::uint64_t>(doneBytes, totalBytes) * 1000 / totalBytes);
    }
    // One call to the page per visible step, not per block copied.
    if (permille == m_progressPermille) {
        return;
    }
    m_progressPermille = permille;
    OnPage([&](RunPage& page) { page.ShowRunProgress(permille); });
}

void QtRunHost::WorkerDone() {
    if (m_released) {
        return;
    }
    m_released = true;
    OnPage([](RunPage& page) { page.ReleaseRun(); });
}

void QtRunHost::Finish(app::RunOutcome outcome) {
    // The flag is touched only on the worker's thread, so it needs no lock. Release and end go
    // over in one call, in this order, so that a slot of RunFinished finds the page already free
    // for a new run.
    const bool release = !m_released;
    m_released = true;
    OnPage([&](RunPage& page) {
        if (release) {
            page.ReleaseRun();
        }
        page.EndRun(outcome);
    });
}

RunPage::RunPage(app::PropertyList* properties, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_properties(properties), m_dialogs(dialogs) {}

QPushButton* RunPage::ActionButton() const {
    return Control<QPushButton>(this, app::kActionButtonId);
}

QLabel* RunPage::StatusText() const {
    return Control<QLabel>(this, app::kStatusTextId);
}

void RunPage::AddProgressBar(const QRect& place) {
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    SetFormPlace(m_progress, place);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->hide();  // blank at rest
}

QString RunPage::CaptionText() const {
    return ActionButton()->text();
}

void RunPage::SetCaptionText(const QString& caption) {
    ActionButton()->setText(caption);
    // The bar restarts at zero only from hidden, so setting this caption again during a run keeps
    // its progress. isHidden() asks about the bar itself; isVisible() would also be false on a
    // page that is not showing.
    if (caption == QString::fromUtf8(app::kRunningCaption) && m_progress->isHidden()) {
        m_progress->setValue(0);
        m_progress->show();
    }
}

void RunPage::SetStatusText(const QString& text) {
    StatusText()->setText(text);
    emit StatusShown(text);
}

void RunPage::SetChildrenEnabled(bool enabled) {
    EndStarting();  // the worker has taken the page
    // Direct children suffice, as a disabled widget disables what it contains. The action button
    // is left out so that a run can still be stopped.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const int id = ControlId(child);
        if (id == app::kActionButtonId || id == app::kStatusTextId || child == m_progress) {
            continue;
        }
        child->setEnabled(enabled);
    }
}

void RunPage::ShowPageMessage(const QString& text, app::MessageIcon icon) {
    m_dialogs.ShowMessage(this, text, icon);
}

void RunPage::ShowRunProgress(int permille) {
    m_progress->setValue(permille);
}

void RunPage::ReleaseRun() {
    // A run that ends without ever calling EnableChildren would otherwise leave the busy cursor
    // and the disabled button behind.
    EndStarting();
    m_progress->hide();
    m_progress->setValue(0);
    m_claim.Release();
}

void RunPage::EndRun(app::RunOutcome outcome) {
    emit RunFinished(outcome);
}

void RunPage::HandleActionClick(const char* idleCaption,
                                const std::function<Worker()>& prepare) {
    switch (app::DecideClick(CaptionText().toStdString(), m_claim, idleCaption)) {
    case app::ClickAction::StartWorker:
        // prepare() reads the fields here, before the thread exists, so the worker need not touch
        // a widget for its request.
        StartWorker(prepare());
        break;
    case app::ClickAction::RequestStop:
        SetCaptionText(QString::fromUtf8(app::kStopCaption));
        break;
    case app::ClickAction::Ignored:
        break;
    }
}

void RunPage::ShowStarting() {
    m_starting = true;
    setCursor(Qt::BusyCursor);
    ActionButton()->setEnabled(false);
}

void RunPage::EndStarting() {
    if (!m_starting) {
        return;
    }
    m_starting = false;
    unsetCursor();
    ActionButton()->setEnabled(true);
}

void RunPage::StartWorker(Worker worker) {
    auto host = std::make_unique<QtRunHost>(this);
    // Counted before the thread exists, so that the worker's own decrement cannot come first; the
    // catch below takes it back.
    g_runningWorkers.fetch_add(1);
    ShowStarting();
    // Detached: nothing ever waits for a worker. When the program ends during a
    // run, the worker ends with the process.
    try {
        std::thread([host = std::move(host), worker = std::move(worker)]() mutable {
            const app::RunOutcome outcome = worker(*host);
            host->Finish(outcome);
            // The host goes before the count drops, so a count of zero means that no worker still
            // holds one.
            host.reset();
            g_runningWorkers.fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: no run, and the page stays free for the next click.
        g_runningWorkers.fetch_sub(1);
        ReleaseRun();
    }
}

void RunPage::SetEnterButton(QAbstractButton* button) {
    m_enterButton = button;
}

void RunPage::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        m_enterButton != nullptr && m_enterButton->isEnabled()) {
        m_enterButton->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RunPage::AcceptDroppedFiles(DropRule rule) {
    m_drop = std::move(rule);
    setAcceptDrops(true);
}

QStringList RunPage::DroppedFiles(const QDropEvent* event, bool atTarget) const {
    const QMimeData* data = event->mimeData();
    if (!m_drop || data == nullptr || !data->hasUrls() || IsRunClaimed() ||
        !m_drop->target->isEnabled()) {
        return {};
    }
    // geometry() is in the parent's coordinates and the event's position in the page's, so the
    // target has to be a direct child of the page.
    if (atTarget && m_drop->area == DropArea::Target &&
        !m_drop->target->geometry().contains(event->position().toPoint())) {
        return {};
    }
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        if (!path.isEmpty() && (!m_drop->accepts || m_drop->accepts(path)) &&
            QFileInfo(path).isFile()) {
            paths.append(path);
        }
    }
    return paths;
}

void RunPage::dragEnterEvent(QDragEnterEvent* event) {
    // Entry is tested without the target, because a drag left unaccepted here gets no move events.
    if (!DroppedFiles(event, false).isEmpty()) {
        event->acceptProposedAction();
    }
}

void RunPage::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedFiles(event, true).isEmpty()) {
        event->acceptProposedAction();
    } else if (m_drop && m_drop->area == DropArea::Target) {
        // Let in anywhere, the drag comes on accepted: away from the target it
        // must be turned away.
        event->ignore();
    }
}

void RunPage::dropEvent(QDropEvent* event) {
    // Filtered again, since a run may have started or the target been disabled while the drag was
    // under way.
    const QStringList paths = DroppedFiles(event, true);
    if (paths.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    m_drop->take(paths);
}

}  // namespace coupilo::gui
