// Dialog for typing resource descriptors and function-card numbers; remembers them in
// the descriptor file between runs.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class hx6500fp_genFC;
class hx6500fp_fcEnterAddressFc;

class hx6500fp_fcEnterAddress : public QDialog
{
    Q_OBJECT
public:
    explicit hx6500fp_fcEnterAddress(hx6500fp_genFC *fc);

    // Refills the rows and the count from the remembered file.
    void loadAddresses();
    // Stores the rows in the file; returns the descriptor and card number of every row in use.
    void getAddresses(QStringList &descriptors, QList<int> &numbers);

    // Where the remembered file lies for a given ALLUSERSPROFILE value.
    static QString iniPathFor(const QString &allUsersProfile);

    hx6500fp_fcEnterAddressFc *rows[8] = {};
    QString modelText;
    QString iniPath;
    QComboBox *countBox = nullptr;

public slots:
    void countChanged();

private:
    void enableRows();
};
