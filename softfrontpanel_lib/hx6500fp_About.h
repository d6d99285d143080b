// About dialog: product, licences, software revisions and one hardware page per module.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QUrl>

class QFormLayout;
class QGridLayout;
class QLabel;
class QPushButton;

class hx6500fp_About : public QDialog
{
    Q_OBJECT
public:
    // commonLibRevision and plotVersion may be null: their rows are then left out.
    hx6500fp_About(const char *swVersion, const char *driverRevision, const char *modelNumber,
                   const char *notice, QWidget *parent = nullptr,
                   const char *commonLibRevision = nullptr, const char *plotVersion = nullptr,
                   bool kissFFT = false);

    // Lists the HDF5 library (version text) with its licence among the third-party licences.
    void addHdf5Library(const QString &version);

    // Adds one module's page. Empty software texts are taken from the labels shown now.
    void addHardwareInfo(const QString &serialNumber, const QString &revision,
                         const QString &deviceModel, const QString &driverRevision = QString(),
                         const QString &sfpVersion = QString());
    void addHardwareRow(const QString &caption, const QString &text);
    void setDeviceModel(const QString &text);
    void setRevision(const QString &text);
    void setSerialNumber(const QString &text);
    QString deviceModel() const;
    QString revision() const;

    // The maker's page about third-party licence usage.
    static QUrl licensesWebPageUrl();

public slots:
    void next();
    void prev();

private slots:
    void showKissFFTLicense();
    void showHdf5License();
    void showQtLicense();
    void showQwtLicense();
    void openLicensesWebPage();

private:
    struct HardwareRecord {
        QString driverRevision;
        QString sfpVersion;
        QString deviceModel;
        QString revision;
        QString serialNumber;
    };

    void showRecord(int index);

    int page = 0;
    QGridLayout *licenseGrid;
    QWidget *learnMoreLink;
    QFormLayout *softwareForm;
    QFormLayout *hardwareForm;
    QLabel *commonLibLabel;
    QLabel *driverLabel;
    QLabel *sfpLabel;
    QLabel *deviceModelLabel;
    QLabel *revisionLabel;
    QLabel *serialNumberLabel;
    QPushButton *nextButton;
    QPushButton *prevButton;
    HardwareRecord working;
    QList<HardwareRecord> records;
};
