// Modal dialog showing the HDF5 library's BSD-style licence text.
#pragma once

#include <QDialog>

class hdf5License : public QDialog
{
    Q_OBJECT
public:
    explicit hdf5License(QWidget *parent);
};
