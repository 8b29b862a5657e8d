#pragma once
// The "Info" tab: the program's name, version and icon, and the maker's web
// address, which opens in the desktop's browser when clicked.
#include <QWidget>

#include "gui/common/controls.h"

namespace coupilo::gui {

class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent = nullptr);
    LinkLabel* Link() const { return m_link; }
    // The address set when the program was built.
    static QString MakerUrl();

private:
    LinkLabel* m_link;
};

}  // namespace coupilo::gui
