#pragma once
// The "Aide" tab: the help text, read-only, always shown from its top and never
// selected as a whole.
#include <QPlainTextEdit>
#include <QWidget>

namespace coupilo::gui {

class HelpPage : public QWidget {
    Q_OBJECT
public:
    explicit HelpPage(QWidget* parent = nullptr);
    QPlainTextEdit* HelpText() const { return m_text; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* m_text;
};

// The help text (UTF-8), from the program's resources.
QString LoadHelpText();

}  // namespace coupilo::gui
