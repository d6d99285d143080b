/*
 * Fills the licence dialog with the text that fits the running Qt, as reported by qVersion().
 */
#include "qtLicense.h"

#include "hx6500fp_licenseDialog.h"

qtLicense::qtLicense(QWidget *parent)
    : QDialog(parent)
{
    hx6500fp_setupLicenseDialog(this, "Qt LGPL License", resourceName(qVersion()));
}

QString qtLicense::resourceName(const QString &qtVersionText)
{
    // "4.8.7" picks the first resource; "5.15.2" the second.
    return qtVersionText.startsWith("4") ? QStringLiteral(":/qt-lgpl-license.txt")
                                         : QStringLiteral(":/qt5-lgpl-license.txt");
}

