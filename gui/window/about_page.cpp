#include "gui/window/about_page.h"

#include <QDesktopServices>
#include "gui/window/program_icon.h"
#include <QUrl>

#include "gui/common/form_templates.h"

namespace coupilo::gui {

namespace {
constexpr int kLinkId = 1052;
constexpr int kIconPx = 48;
}  // namespace

QString AboutPage::MakerUrl() {
    return QStringLiteral(COUPILO_MAKER_URL);
}

AboutPage::AboutPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutPage"));
    BuildForm(this, AboutForm());
    m_link = Control<LinkLabel>(this, kLinkId);
    m_link->setText(MakerUrl());
    connect(m_link, &LinkLabel::Clicked, this,
            [] { QDesktopServices::openUrl(QUrl(MakerUrl())); });  // a failure is not reported
    if (auto* icon = findChild<QLabel*>(QStringLiteral("programIcon"), Qt::FindDirectChildrenOnly)) {
        icon->setPixmap(ProgramIcon().pixmap(kIconPx, kIconPx));
    }
}

}  // namespace coupilo::gui
