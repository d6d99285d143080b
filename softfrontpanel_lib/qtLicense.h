// Modal dialog showing the Qt LGPL License text.
#pragma once

#include <QDialog>

class qtLicense : public QDialog
{
    Q_OBJECT
public:
    explicit qtLicense(QWidget *parent);
    // Licence resource for a Qt version text: LGPL v2.1 for 4.x, LGPL v3 otherwise.
    static QString resourceName(const QString &qtVersionText);
};
