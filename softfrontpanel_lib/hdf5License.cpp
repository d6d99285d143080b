/*
 * Sets up the dialog through the shared licence helper, with the HDF5 text from the resources.
 */
#include "hdf5License.h"

#include "hx6500fp_licenseDialog.h"

hdf5License::hdf5License(QWidget *parent)
    : QDialog(parent)
{
    hx6500fp_setupLicenseDialog(this, "HDF5 BSD License", ":/hdf5-bsd-license.txt");
}
