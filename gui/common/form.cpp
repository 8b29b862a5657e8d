/*
 * Turns tables of controls into child widgets and computes their pixel places from a font. Each
 * widget carries its place in dialog units as a dynamic property, and the page carries the form's
 * size the same way. BuildForm must therefore run first; UnitsToFit may then widen the units, and
 * PlaceForm applies them. These last two read only the properties and the widgets, so they can be
 * run again with other units. Controls are found later by the number in their object name.
 */
#include "gui/common/form.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVariant>

#include "gui/common/controls.h"

namespace coupilo::gui {

namespace {

constexpr char kControlNamePrefix[] = "control";
constexpr char kPlaceProperty[] = "dialogUnitsPlace";
constexpr char kWidestTextProperty[] = "widestText";

// The average width of the Latin letters, rounded, as dialog units are defined.
int AverageCharWidth(const QFontMetrics& metrics) {
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Dividing by 26 gives twice the average of the 52 letters, and adding 1 before halving rounds
    // it: 340 pixels give 13, then 14 / 2 = 7.
    return (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
}

QWidget* MakeControl(const ControlTemplate& control, QWidget* page) {
    // A null text in a template counts as an empty one.
    const QString text = QString::fromUtf8(control.text ? control.text : "");
    switch (control.kind) {
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(page);
        edit->setText(text);
        return edit;
    }
    case ControlKind::ReadOnlyEdit: {
        auto* edit = new QLineEdit(page);
        edit->setReadOnly(true);
        edit->setText(text);
        return edit;
    }
    case ControlKind::MultiLineEdit: {
        auto* edit = new QPlainTextEdit(page);
        edit->setReadOnly(true);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setPlainText(text);
        return edit;
    }
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::FlatPushButton: {
        auto* button = new QPushButton(text, page);
        // Enter on a focused button presses that button, as in any dialog.
        button->setAutoDefault(true);
        button->setDefault(control.kind == ControlKind::DefaultPushButton);
        return button;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(text, page);
    case ControlKind::ListBox: {
        auto* list = new QListWidget(page);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setUniformItemSizes(true);
        return list;
    }
    case ControlKind::UpDown:
        return new UpDownControl(page);
    case ControlKind::StaticText: {
        auto* label = new QLabel(text, page);
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case ControlKind::CentredText: {
        auto* label = new QLabel(text, page);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        return label;
    }
    case ControlKind::Link: {
        auto* link = new LinkLabel(page);
        link->setText(text);
        return link;
    }
    case ControlKind::Icon: {
        auto* icon = new QLabel(page);
        // The label starts without a picture. As icon rows may have no number, this name is the
        // way to find it; a numbered row would have it replaced in BuildForm.
        icon->setObjectName(QStringLiteral("programIcon"));
        icon->setAlignment(Qt::AlignCenter);
        return icon;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(text, page);
    }
    // A kind outside the enumerators still yields a plain widget, because BuildForm uses the
    // result without a null check.
    return new QWidget(page);
}

// The width in pixels a control needs for its text, or 0 when its text can scroll.
int NeededWidthPx(const QWidget* widget) {
    const QFontMetrics metrics(widget->font());
    auto widest = [&](const QString& text) {
        int width = metrics.horizontalAdvance(text);
        // The text set by SetWidestText can only raise the width; a shorter one leaves the current
        // text in charge.
        const QVariant extra = widget->property(kWidestTextProperty);
        if (extra.isValid()) {
            width = std::max(width, metrics.horizontalAdvance(extra.toString()));
        }
        return width;
    };
    if (auto* button = qobject_cast<const QPushButton*>(widget)) {
        const int margin = widget->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget);
        return widest(button->text()) + 2 * margin + 4;
    }
    if (auto* box = qobject_cast<const QCheckBox*>(widget)) {
        return box->sizeHint().width() + 2;
    }
    // Must come before the QLabel test, which a LinkLabel would pass too.
    if (qobject_cast<const LinkLabel*>(widget) != nullptr) {
        return 0;  // placed to its own text's width
    }
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        // A label showing a picture asks for no width; a text gets one spare pixel.
        return label->pixmap().isNull() ? widest(label->text()) + 1 : 0;
    }
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) {
        return widest(group->title()) + 24;
    }
    // Edits, lists and arrows end here. WidenedFor takes 0 as already fitting, so they never widen
    // the form.
    return 0;
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // At least 1, so that a font reporting no size can't shrink the whole form to nothing.
    m_baseX = std::max(1, AverageCharWidth(metrics));
    m_baseY = std::max(1, metrics.height());
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    const int left = X(x);
    const int top = Y(y);
    // The edges are rounded, not the width, so neighbours that touch in units also touch in
    // pixels. With a base of 7, units 1 to 2 cover pixels 2 to 4 and units 2 to 3 cover 4 to 5:
    // widths of 2 and 1, but no gap.
    return {left, top, X(x + width) - left, Y(y + height) - top};
}

DialogUnits DialogUnits::WidenedFor(int textPx, int units) const {
    // A place without width can't be made to fit by any base, and would divide by zero below.
    if (units <= 0 || X(units) >= textPx) {
        return *this;
    }
    // The smallest base width with (units * base + 2) / 4 >= textPx.
    const int base = (4 * textPx - 2 + units - 1) / units;
    // With base 6, 60 units are 90 pixels; a text of 100 needs (400 - 2 + 59) / 60 = 7, which
    // gives 105. The height base stays as it is.
    return {std::max(m_baseX, base), m_baseY};
}

QString FormStyleSheet() {
    return QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 6px; top: 0px; padding: 0px 2px; background-color: palette(window); }");
}

void BuildForm(QWidget* page, const FormTemplate& form) {
    // Only the size of this rectangle is used; PlaceForm fixes the page to it.
    page->setProperty(kPlaceProperty, QRect(0, 0, form.width, form.height));
    for (const ControlTemplate& control : form.controls) {
        QWidget* widget = MakeControl(control, page);
        if (control.id != kNoControlId) {
            widget->setObjectName(ControlObjectName(control.id));
        }
        widget->setProperty(kPlaceProperty,
                            QRect(control.x, control.y, control.width, control.height));
        // The tables may list a frame after its controls, and Qt stacks later children on top, so
        // the frame is sent to the back.
        if (control.kind == ControlKind::GroupBox) {
            widget->setFocusPolicy(Qt::NoFocus);
            widget->lower();  // a frame, never over the controls it frames
        }
    }
}

void PlaceForm(QWidget* page, const DialogUnits& units) {
    // On a page that BuildForm has not handled this is an empty rectangle, and the page would be
    // fixed at zero size.
    const QRect pageUnits = page->property(kPlaceProperty).toRect();
    page->setFixedSize(units.Size(pageUnits.width(), pageUnits.height()));
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant place = child->property(kPlaceProperty);
        // Children without a place in units are left where they are.
        if (!place.isValid()) {
            continue;
        }
        const QRect r = place.toRect();
        QRect pixels = units.Rect(r.x(), r.y(), r.width(), r.height());
        if (auto* link = qobject_cast<LinkLabel*>(child)) {
            // Only the text itself is the link: a click beside it does nothing.
            const int textWidth = link->sizeHint().width();
            // setLeft keeps the right edge, so the width has to be set afterwards. A text of 80 in
            // a place 200 wide at 10 starts at 70; a text wider than its place keeps the left edge
            // and is cut to the place.
            pixels.setLeft(pixels.left() + std::max(0, (pixels.width() - textWidth) / 2));
            pixels.setWidth(std::min(textWidth, pixels.width()));
        }
        child->setGeometry(pixels);
    }
}

DialogUnits UnitsToFit(QWidget* page, const DialogUnits& units) {
    DialogUnits fitted = units;
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant place = child->property(kPlaceProperty);
        if (place.isValid()) {
            // Each step starts from the units reached so far, which never get narrower, so the
            // result fits the most demanding control.
            fitted = fitted.WidenedFor(NeededWidthPx(child), place.toRect().width());
        }
    }
    return fitted;
}

void SetWidestText(QWidget* control, const QString& text) {
    control->setProperty(kWidestTextProperty, text);
}

void SetFormPlace(QWidget* control, const QRect& placeUnits) {
    // Moves nothing by itself; the next PlaceForm applies it.
    control->setProperty(kPlaceProperty, placeUnits);
}

QWidget* FindControl(const QWidget* page, int id) {
    if (page == nullptr) {
        return nullptr;
    }
    // Direct children only, because forms reuse numbers: a search through nested pages could
    // return another form's control.
    return page->findChild<QWidget*>(ControlObjectName(id), Qt::FindDirectChildrenOnly);
}

QString ControlObjectName(int id) {
    return QLatin1String(kControlNamePrefix) + QString::number(id);
}

int ControlId(const QWidget* control) {
    if (control == nullptr) {
        return kNoControlId;
    }
    const QString name = control->objectName();
    const QLatin1String prefix(kControlNamePrefix);
    if (!name.startsWith(prefix)) {
        return kNoControlId;
    }
    // "control1023" gives 1023, while a prefix followed by nothing or by other text fails the
    // conversion and gives kNoControlId.
    bool ok = false;
    const int id = name.mid(prefix.size()).toInt(&ok);
    return ok ? id : kNoControlId;
}

}  // namespace coupilo::gui
