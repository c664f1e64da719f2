#pragma once

#include <QDialog>

class QComboBox;
class QRadioButton;
class QSpinBox;

// The page set-up of the print control: paper (a usual size or one of its
// own in millimetres), orientation and the four margins in millimetres.
class PageSetupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PageSetupDialog(QWidget *parent = nullptr);

    // Paper numbers as the print control keeps them (9 A4, ...; 256 own
    // size), width and height in tenths of a millimetre, orientation 0
    // portrait, 1 landscape.
    void setPage(long paper, long width, long height, long orientation, const long margins[4]);
    long paper() const;
    long paperWidth() const;
    long paperHeight() const;
    long orientation() const;
    void margins(long out[4]) const;

private:
    void paperChanged();

    QComboBox *cboPaper = nullptr;
    QSpinBox *spnWidth = nullptr;
    QSpinBox *spnHeight = nullptr;
    QRadioButton *optPortrait = nullptr;
    QRadioButton *optLandscape = nullptr;
    QSpinBox *spnMargin[4] = {};
};
