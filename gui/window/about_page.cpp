/*
 * Builds the page from its form, then fills in what is set at run time: the link's text and
 * target, both from MakerUrl, and the icon.
 */
#include "gui/window/about_page.h"

#include <QDesktopServices>
#include <QUrl>

#include "gui/window/program_icon.h"
#include "gui/window/window_controls.h"
#include "gui/window/window_form.h"

namespace coupilo::gui {

namespace {
constexpr int kIconPx = 48;
}  // namespace

QString AboutPage::MakerUrl() {
    // QStringLiteral needs the macro to expand to a string literal.
    return QStringLiteral(COUPILO_MAKER_URL);
}

AboutPage::AboutPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutPage"));
    BuildForm(this, AboutForm());
    m_link = Control<LinkLabel>(this, WindowControl::MakerLink);
    m_link->setText(MakerUrl());
    connect(m_link, &LinkLabel::Clicked, this,
            [] { QDesktopServices::openUrl(QUrl(MakerUrl())); });  // a failure is not reported
    // Without such a label directly on the page, it simply shows no icon.
    if (auto* icon = findChild<QLabel*>(QStringLiteral("programIcon"), Qt::FindDirectChildrenOnly)) {
        icon->setPixmap(ProgramIcon().pixmap(kIconPx, kIconPx));
    }
}

}  // namespace coupilo::gui
