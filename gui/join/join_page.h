#pragma once
// The "Unir" tab: the ordered list of files to join, the destination file, and
// the join run.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <optional>

#include "gui/common/controls.h"
#include "gui/common/run_page.h"
#include "join/join_request.h"

namespace coupilo::gui {

class JoinPage : public RunPage {
    Q_OBJECT
public:
    JoinPage(app::PropertyList* properties, Dialogs& dialogs, QWidget* parent = nullptr);

    // The commands of the page's controls.
    void AddJoinFiles();
    // Appends full paths as new last lines, in the given order.
    void AppendJoinFiles(const QStringList& paths);
    // One place up (delta < 0) or down (delta > 0), whatever the size of delta.
    void MoveJoinFile(int delta);
    void RemoveJoinFile();
    void ClearJoinList();
    void ChooseJoinDestination();
    void StartOrStopJoin();
    // Before a run: true when the inputs make one stream, or when the user
    // answers Oui to joining inputs of different formats; false, after saying
    // which, when an input holds no MP3 frame at all.
    bool ConfirmJoinFormats();
    // Before a run: true unless the destination is a file already there and
    // the user answers Non to replacing it.
    bool ConfirmReplaceDestination();

    // The run's request, from the page's fields.
    join::JoinRequest BuildJoinRequest() const;

private:
    std::optional<int> SelectedLine() const;
    void SelectLine(std::optional<int> line);

    QLineEdit* m_destination;
    QListWidget* m_list;
    UpDownControl* m_arrows;
};

}  // namespace coupilo::gui
