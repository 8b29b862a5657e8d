#include "gui/join/join_page.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>

#include "gui/common/common_texts.h"
#include "gui/common/file_path.h"
#include "gui/common/list_keys.h"
#include "gui/join/join_controls.h"
#include "gui/join/join_form.h"
#include "gui/join/join_texts.h"
#include "join/join_check.h"
#include "join/join_messages.h"
#include "join/join_worker.h"
#include "split/path_template.h"

namespace coupilo::gui {

JoinPage::JoinPage(app::PropertyList* properties, Dialogs& dialogs, QWidget* parent)
    : RunPage(properties, dialogs, parent) {
    setObjectName(QStringLiteral("joinPage"));
    BuildForm(this, JoinForm());
    AddProgressBar(kJoinProgressPlace);

    m_destination = Control<QLineEdit>(this, JoinControl::DestinationEdit);
    m_list = Control<QListWidget>(this, JoinControl::JoinList);
    m_arrows = Control<UpDownControl>(this, JoinControl::Arrows);
    // Enter on a control that is not a push button presses "Ajouter...".
    SetEnterButton(Control<QPushButton>(this, JoinControl::AddFiles));
    // The widest status a join shows, for the room its label needs.
    SetWidestText(StatusText(), QString::fromStdString(join::JoinStatusText(0)));

    // Long paths scroll sideways rather than being cut.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->setWordWrap(false);
    m_list->setUniformItemSizes(false);  // the widest line, not the first, sets the extent
    // Dropped files join the list's end, when dropped over the list.
    AcceptDroppedFiles({m_list, DropArea::Target, {},
                        [this](const QStringList& paths) { AppendJoinFiles(paths); }});

    auto onClick = [this](int id, void (JoinPage::*command)()) {
        connect(Control<QPushButton>(this, id), &QPushButton::clicked, this, command);
    };
    onClick(JoinControl::ChooseDestination, &JoinPage::ChooseJoinDestination);
    onClick(JoinControl::AddFiles, &JoinPage::AddJoinFiles);
    onClick(JoinControl::Action, &JoinPage::StartOrStopJoin);
    onClick(JoinControl::RemoveFile, &JoinPage::RemoveJoinFile);
    onClick(JoinControl::ClearList, &JoinPage::ClearJoinList);
    connect(m_arrows, &UpDownControl::DeltaPos, this, &JoinPage::MoveJoinFile);
    AddListKey(m_list, QKeySequence(Qt::ALT | Qt::Key_Up), m_arrows->UpArrow());
    AddListKey(m_list, QKeySequence(Qt::ALT | Qt::Key_Down), m_arrows->DownArrow());
    AddListKey(m_list, QKeySequence(Qt::Key_Delete), Control<QPushButton>(this, JoinControl::RemoveFile));
    setFocusProxy(m_destination);
}

void JoinPage::AddJoinFiles() {
    const std::optional<FileSelection> selection = PageDialogs().OpenFiles(
        this, QString::fromUtf8(kAddJoinFilesTitle), QString::fromUtf8(kMp3Filter));
    if (!selection || selection->names.isEmpty()) {
        return;
    }
    // The folder, one separator (a root folder already ends with it), the name.
    const QChar separator = QLatin1Char(split::kFolderSeparator);
    QString prefix = selection->folder;
    if (!prefix.endsWith(separator)) {
        prefix += separator;
    }
    QStringList paths;
    for (const QString& name : selection->names) {
        paths.append(prefix + name);
    }
    AppendJoinFiles(paths);
}

void JoinPage::AppendJoinFiles(const QStringList& paths) {
    m_list->addItems(paths);
}

void JoinPage::MoveJoinFile(int delta) {
    const std::optional<int> line = SelectedLine();
    if (!line || delta == 0) {
        return;
    }
    const int target = delta < 0 ? *line - 1 : *line + 1;
    if (target < 0 || target >= m_list->count()) {
        return;
    }
    QListWidgetItem* item = m_list->takeItem(*line);
    m_list->insertItem(target, item);
    SelectLine(target);
}

void JoinPage::RemoveJoinFile() {
    const std::optional<int> line = SelectedLine();
    if (!line) {
        return;
    }
    delete m_list->takeItem(*line);
    // The line that took its place, so repeated presses remove consecutive lines.
    SelectLine(*line < m_list->count() ? std::optional<int>(*line) : std::nullopt);
}

void JoinPage::ClearJoinList() {
    m_list->clear();
}

void JoinPage::ChooseJoinDestination() {
    // The chooser does not ask about an existing file: the page asks before
    // the run that would replace it.
    const QString path = PageDialogs().SaveFile(
        this, QString::fromUtf8(kJoinDestinationTitle), QString::fromUtf8(kMp3Filter),
        QString::fromUtf8(kJoinDefaultSuffix), OverwritePrompt::No);
    if (!path.isEmpty()) {
        m_destination->setText(path);
    }
}

void JoinPage::StartOrStopJoin() {
    if (m_destination->text().isEmpty() || m_list->count() < 2) {
        const join::JoinMessage missing = join::JoinMessageFor(join::JoinMessageId::FieldsMissing);
        PageDialogs().ShowMessage(this, QString::fromStdString(missing.text), missing.icon);
        return;
    }
    // A press that would start a run first checks the inputs' formats; a press
    // during a run only asks it to stop.
    if (CaptionText() == QString::fromUtf8(join::kJoinIdleCaption) && !IsRunClaimed() &&
        (!ConfirmJoinFormats() || !ConfirmReplaceDestination())) {
        return;
    }
    HandleActionClick(join::kJoinIdleCaption, [this] {
        return [request = BuildJoinRequest()](app::RunHost& host) {
            return join::JoinWorker(request, host);
        };
    });
}

bool JoinPage::ConfirmJoinFormats() {
    const join::FormatCheck check = join::CheckJoinFormats(BuildJoinRequest().inputs);
    // An input that cannot be read is the run's to report, as it always was.
    if (check.status == join::FormatCheckStatus::Compatible ||
        check.status == join::FormatCheckStatus::CannotRead) {
        return true;
    }
    // An input without a single MP3 frame has nothing to join: its bytes would
    // only be junk inside the joined file. No question, no join.
    if (check.status == join::FormatCheckStatus::NoLayerIII) {
        PageDialogs().ShowMessage(this,
                                  QString::fromStdString(check.message) + QStringLiteral("\n\n") +
                                      QString::fromUtf8(kJoinNotMp3Refused),
                                  app::MessageIcon::Warning);
        return false;
    }
    const QString question = QString::fromStdString(check.message) + QStringLiteral("\n\n") +
                             QString::fromUtf8(kJoinAnywayQuestion);
    return PageDialogs().AskYesNo(this, question, app::MessageIcon::Warning);
}

bool JoinPage::ConfirmReplaceDestination() {
    const QFileInfo destination(m_destination->text());
    // A folder at that name is the run's to report.
    if (!destination.exists() || destination.isDir()) {
        return true;
    }
    const QString question = QString::fromUtf8(kReplaceDestinationQuestion)
                                 .arg(QDir::toNativeSeparators(destination.absoluteFilePath()));
    return PageDialogs().AskYesNo(this, question, app::MessageIcon::Warning);
}

join::JoinRequest JoinPage::BuildJoinRequest() const {
    join::JoinRequest request;
    request.destination = ToPath(m_destination->text());
    request.options.gapless = Control<QCheckBox>(this, JoinControl::GaplessBox)->isChecked();
    for (int line = 0; line < m_list->count(); ++line) {
        request.inputs.push_back(ToPath(m_list->item(line)->text()));
    }
    return request;
}

std::optional<int> JoinPage::SelectedLine() const {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    return m_list->row(selected.front());
}

void JoinPage::SelectLine(std::optional<int> line) {
    if (line) {
        m_list->setCurrentRow(*line);
    } else {
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
    }
}

}  // namespace coupilo::gui
