/*
 * Shows a text from the program's resources in a plain text field that can be selected and copied
 * but not edited, and returns to its top at each show.
 */
#include "gui/window/help_page.h"

#include <QFile>
#include <QScrollBar>
#include <QTextCursor>

#include "gui/window/program_icon.h"
#include "gui/window/window_controls.h"
#include "gui/window/window_form.h"

namespace coupilo::gui {

QString LoadHelpText() {
    // Comes first, as the ":/" path is looked up among registered resources. A failed open gives
    // an empty text.
    LoadResources();
    QFile file(QStringLiteral(":/coupilo/help_fr.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

HelpPage::HelpPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("helpPage"));
    BuildForm(this, HelpForm());
    m_text = Control<QPlainTextEdit>(this, WindowControl::HelpText);
    m_text->setPlainText(LoadHelpText());
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Focus given to the page lands in the text, so its keys scroll at once.
    setFocusProxy(m_text);
}

void HelpPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the page comes up: no selection, caret and view at the top.
    QTextCursor cursor = m_text->textCursor();
    // Moving without KeepAnchor also drops the selection.
    cursor.movePosition(QTextCursor::Start);
    m_text->setTextCursor(cursor);
    m_text->verticalScrollBar()->setValue(0);
}

}  // namespace coupilo::gui
