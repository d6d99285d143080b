// Shared layout of the licence dialogs: a read-only monospaced text area and an "Ok" button.
#pragma once

#include <QString>

class QDialog;

// Fills the dialog with the whole text of the resource; a missing resource leaves it empty.
void hx6500fp_setupLicenseDialog(QDialog *dialog, const QString &title, const QString &resource);
