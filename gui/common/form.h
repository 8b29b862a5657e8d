#pragma once
// The window's forms as tables of controls placed in dialog units (the units of
// an 8-point dialog font: one horizontal unit is a quarter of the average
// character width, one vertical unit an eighth of the character height). The
// tables are turned into widgets once; the pixel places are computed from the
// font actually in use, so a bigger or wider font makes the whole window bigger
// rather than cutting texts off.
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <span>

namespace coupilo::gui {

enum class ControlKind {
    Edit,              // one line, editable
    ReadOnlyEdit,      // one line, read-only, scrolls sideways
    MultiLineEdit,     // read-only text with a vertical scroll bar
    PushButton,
    DefaultPushButton, // pressed by Enter on the page
    FlatPushButton,    // the action button of a run
    CheckBox,
    ListBox,
    UpDown,            // a vertical pair of arrows
    StaticText,
    CentredText,
    Link,              // blue, underlined, reports clicks
    Icon,              // the program icon, centred in its place
    GroupBox,
};

inline constexpr int kNoControlId = -1;

struct ControlTemplate {
    int id;             // the control's number, or kNoControlId
    ControlKind kind;
    const char* text;   // UTF-8
    int x, y, width, height;  // dialog units
};

struct FormTemplate {
    int width, height;  // dialog units
    std::span<const ControlTemplate> controls;  // in keyboard navigation order
};

// Pixels per dialog unit, from a font's average character width and height.
class DialogUnits {
public:
    DialogUnits() = default;
    explicit DialogUnits(const QFont& font);
    DialogUnits(int baseWidthPx, int baseHeightPx) : m_baseX(baseWidthPx), m_baseY(baseHeightPx) {}

    int X(int units) const { return (units * m_baseX + 2) / 4; }
    int Y(int units) const { return (units * m_baseY + 4) / 8; }
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }
    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }
    // The same units, widened so that a text of `textPx` fits into `units`.
    DialogUnits WidenedFor(int textPx, int units) const;

private:
    int m_baseX = 6;
    int m_baseY = 13;
};

// The look of the forms' frames: a group box's title stands on its top line, as
// in a dialog of the classic desktop, so that the controls placed just below
// the title keep their room. Set on each window that shows forms.
QString FormStyleSheet();

// Creates the form's controls as children of `page`, in template order (which is
// then the Tab order). Each control with a number is named "control<id>", by
// which tests and code alike find it. Group boxes stay behind the
// controls they frame. Nothing is placed yet: see PlaceForm.
void BuildForm(QWidget* page, const FormTemplate& form);
// Places every control of a built form, and fixes the page's size.
void PlaceForm(QWidget* page, const DialogUnits& units);
// The units a built form needs so that no control's text is cut off: `units`
// or wider.
DialogUnits UnitsToFit(QWidget* page, const DialogUnits& units);
// The widest text a control will show when it is not its template text (a
// status that grows during a run): taken into account by UnitsToFit.
void SetWidestText(QWidget* control, const QString& text);
// Gives a control made outside the form's table its place, in dialog units.
void SetFormPlace(QWidget* control, const QRect& placeUnits);

// The control named by its number among the direct children of `page`.
QWidget* FindControl(const QWidget* page, int id);
template <class T>
T* Control(const QWidget* page, int id) {
    return qobject_cast<T*>(FindControl(page, id));
}
QString ControlObjectName(int id);
// The number in a control's name, or kNoControlId.
int ControlId(const QWidget* control);

}  // namespace coupilo::gui
