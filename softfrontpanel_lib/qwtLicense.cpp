/*
 * Passes title and licence resource to the shared dialog helper.
 */
#include "qwtLicense.h"

#include "hx6500fp_licenseDialog.h"

qwtLicense::qwtLicense(QWidget *parent)
    : QDialog(parent)
{
    hx6500fp_setupLicenseDialog(this, "Qwt LGPL License", ":/qwt-lgpl-license.txt");
}

