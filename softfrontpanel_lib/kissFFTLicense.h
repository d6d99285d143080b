// Modal dialog showing the KISS FFT BSD License text.
#pragma once

#include <QDialog>

class kissFFTLicense : public QDialog
{
    Q_OBJECT
public:
    explicit kissFFTLicense(QWidget *parent);
};
