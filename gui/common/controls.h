#pragma once
// Two small controls the toolkit has no exact match for.
#include <QLabel>
#include <QToolButton>
#include <QWidget>

namespace coupilo::gui {

// A vertical pair of arrows with no value of its own: each press reports a step,
// -1 for the upper arrow (towards the first line) and +1 for the lower one. The
// arrows repeat while held; Up and Down keys do the same when it has the focus.
class UpDownControl : public QWidget {
    Q_OBJECT
public:
    explicit UpDownControl(QWidget* parent = nullptr);
    QToolButton* UpArrow() const { return m_up; }
    QToolButton* DownArrow() const { return m_down; }

signals:
    void DeltaPos(int delta);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

// A static text that shows a web address drawn pure blue and underlined on its
// parent's background, and reports a click of the left button.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace coupilo::gui
