/*
 * Gives the new dialog its title and licence text through one shared helper.
 */
#include "kissFFTLicense.h"

#include "hx6500fp_licenseDialog.h"

kissFFTLicense::kissFFTLicense(QWidget *parent)
    : QDialog(parent)
{
    hx6500fp_setupLicenseDialog(this, "KISS FFT BSD License", ":/kiss-fft-bsd-license.txt");
}

