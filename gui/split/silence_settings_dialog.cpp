/*
 * Shows a set of silence-search parameters in a modal form and reads the edited set back. The
 * constructor copies each shown parameter into a widget and keeps the whole original set;
 * Parameters() starts from that copy and overwrites what the widgets cover. OK and Cancel only
 * close the dialog with a result code. Nothing is written to the caller's parameters, so the
 * caller has to look at that result and fetch the new set itself.
 */
#include "gui/split/silence_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/common/common_texts.h"
#include "gui/split/split_texts.h"

namespace coupilo::gui {

namespace {

// The shared texts are UTF-8 char arrays, so they are decoded explicitly to keep accented letters
// intact.
QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The places of the combo box's lines.
constexpr cuts::CutPlace kPlaces[] = {cuts::CutPlace::Middle, cuts::CutPlace::Start,
                                       cuts::CutPlace::End};

}  // namespace

SilenceSettingsDialog::SilenceSettingsDialog(QWidget* owner, const cuts::SilenceParameters& parameters)
    : QDialog(owner), m_start(parameters) {
    setObjectName(QStringLiteral("silenceSettingsDialog"));
    setWindowTitle(Text(kMessageCaption));
    setModal(true);

    m_threshold = new QDoubleSpinBox(this);
    m_threshold->setObjectName(QStringLiteral("thresholdBox"));
    // The range has to be set before the value, because setValue clamps to the range in force.
    // With the spin box's default minimum of 0, a threshold of -50 would turn into 0.
    m_threshold->setRange(-140.0, 0.0);
    m_threshold->setDecimals(1);
    m_threshold->setSingleStep(1.0);
    m_threshold->setSuffix(Text(kSilenceThresholdSuffix));
    m_threshold->setValue(parameters.thresholdDb);

    m_minLength = new QDoubleSpinBox(this);
    m_minLength->setObjectName(QStringLiteral("minLengthBox"));
    m_minLength->setRange(0.0, 60.0);
    // The box rounds to its decimals, so a length of 0.333 comes back as 0.33 even when the user
    // changes nothing.
    m_minLength->setDecimals(2);
    m_minLength->setSingleStep(0.1);
    m_minLength->setSuffix(Text(kSilenceSecondsSuffix));
    m_minLength->setValue(parameters.minLengthSeconds);

    // 0 stands for "all": a search for no cut at all has no use here.
    m_maxCuts = new QSpinBox(this);
    m_maxCuts->setObjectName(QStringLiteral("maxCutsBox"));
    m_maxCuts->setRange(0, 999);
    // Qt shows this text only at the box's minimum, so the minimum must stay 0 for "all" to
    // appear.
    m_maxCuts->setSpecialValueText(Text(kSilenceAllCuts));
    m_maxCuts->setValue(parameters.maxCuts.value_or(0));

    m_place = new QComboBox(this);
    m_place->setObjectName(QStringLiteral("cutPlaceBox"));
    for (const char* text : kSilencePlaceTexts) {
        m_place->addItem(Text(text));
    }
    // The lines are tied to kPlaces by index alone, so kSilencePlaceTexts must keep the same
    // order. A place that matches no entry leaves the first line selected.
    for (int i = 0; i < static_cast<int>(std::size(kPlaces)); ++i) {
        if (kPlaces[i] == parameters.place) {
            m_place->setCurrentIndex(i);
        }
    }

    m_trim = new QCheckBox(Text(kSilenceTrimText), this);
    m_trim->setObjectName(QStringLiteral("trimBox"));
    m_trim->setChecked(parameters.trim);

    m_acceptVbr = new QCheckBox(Text(kAcceptVbrText), this);
    m_acceptVbr->setObjectName(QStringLiteral("acceptVbrBox"));
    m_acceptVbr->setToolTip(Text(kAcceptVbrToolTip));
    m_acceptVbr->setChecked(parameters.acceptVariableBitRate);

    auto* help = new QLabel(Text(kSilenceSettingsHelp), this);
    help->setObjectName(QStringLiteral("silenceSettingsHelp"));
    help->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(Text(kSilenceThresholdLabel), m_threshold);
    form->addRow(Text(kSilenceMinLengthLabel), m_minLength);
    form->addRow(Text(kSilenceMaxCutsLabel), m_maxCuts);
    form->addRow(Text(kSilencePlaceLabel), m_place);
    form->addRow(m_trim);
    form->addRow(m_acceptVbr);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(kSilenceCancelText));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(help);
    layout->addWidget(buttons);
    // A wrapped text's height depends on its width: the width is fixed so
    // that the dialog's height can hold every line of the help.
    setFixedWidth(420);
    // Computed last, once the layout holds every row it has to measure.
    setMinimumHeight(layout->totalHeightForWidth(420));
}

cuts::SilenceParameters SilenceSettingsDialog::Parameters() const {
    cuts::SilenceParameters parameters = m_start;
    parameters.thresholdDb = m_threshold->value();
    parameters.minLengthSeconds = m_minLength->value();
    // Reverses the constructor's mapping: 0 becomes no limit, 5 becomes a limit of 5.
    parameters.maxCuts = m_maxCuts->value() == 0 ? std::nullopt : std::optional<int>(m_maxCuts->value());
    // currentIndex() is -1 when no line is selected; max turns that into index 0, Middle, instead
    // of reading before the array.
    parameters.place = kPlaces[std::max(0, m_place->currentIndex())];
    parameters.trim = m_trim->isChecked();
    parameters.acceptVariableBitRate = m_acceptVbr->isChecked();
    return parameters;
}

}  // namespace coupilo::gui
