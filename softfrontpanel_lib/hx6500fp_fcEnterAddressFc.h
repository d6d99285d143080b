// One row of the address dialog: a resource descriptor and a function-card number.
#pragma once

#include <QWidget>

class QComboBox;
class hx6500fp_genFC;

class hx6500fp_fcEnterAddressFc : public QWidget
{
    Q_OBJECT
public:
    explicit hx6500fp_fcEnterAddressFc(hx6500fp_genFC *fc);

    QComboBox *descriptorBox = nullptr; // editable; remembered descriptors as items
    QComboBox *fcNumberBox = nullptr;   // "Select", "FC 1" .. "FC 8": index = card number
};
