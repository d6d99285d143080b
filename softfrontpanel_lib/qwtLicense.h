// Modal dialog showing the Qwt LGPL License text.
#pragma once

#include <QDialog>

class qwtLicense : public QDialog
{
    Q_OBJECT
public:
    explicit qwtLicense(QWidget *parent);
};
