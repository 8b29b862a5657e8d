#pragma once
// The small modal dialog behind "Réglages…": the parameters of the silence
// search, with a few lines on what they mean. The page keeps them for the
// session only, but for the acceptance of VBR sources, kept between runs.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include "cuts/silence_detector.h"

namespace coupilo::gui {

class SilenceSettingsDialog : public QDialog {
    Q_OBJECT
public:
    SilenceSettingsDialog(QWidget* owner, const cuts::SilenceParameters& parameters);

    // The parameters as the dialog shows them now.
    cuts::SilenceParameters Parameters() const;

private:
    cuts::SilenceParameters m_start;  // what the dialog shows no field for stays as it was
    QDoubleSpinBox* m_threshold;
    QDoubleSpinBox* m_minLength;
    QSpinBox* m_maxCuts;
    QComboBox* m_place;
    QCheckBox* m_trim;
    QCheckBox* m_acceptVbr;
};

}  // namespace coupilo::gui
