// Function-card selection dialog; also carries the search and the connection flow.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "hx6500fp_connectRequest.h"
#include "visa_types.h"

class QIcon;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class hx6500fp_genFC;

// One VISA resource found by the search.
struct resourceInfo_t {
    QString name;                   // descriptor as VISA reported it
    QStringList systemTexts;        // the carrier line; empty when the resource could not be queried
    uint16_t carrierModel = 0;      // after the carrier substitution
    QString cardSuffix;             // variant suffix of the position examined last
    QList<QStringList> cardRows;    // per occupied position: "FC n", model text
    QList<int> cardNumbers;         // parallel to cardRows: n for the panel's model, else 0
    QString key;                    // TCP/IP address of an LXI carrier, else empty
};

// Unit of work of the search's worker pool.
struct getResourceInfo_params_t {
    hx6500fp_genFC *fc = nullptr;
    ViSession rm = 0;
    resourceInfo_t info;
    bool done = false;
};

// The per-resource query: opens the resource, reads which cards sit in which positions
// and fills params->info. Callable from any thread; writes only *params.
void getResourceInfo(getResourceInfo_params_t *params);

// Model codes whose display differs from what the hardware reports.
struct hx6500fp_codeSubstitution {
    uint16_t mask;      // applied to the reported code before comparing
    uint16_t match;
    uint16_t shown;
};
// The carrier model reported -> the carrier model shown.
uint16_t hx6500fp_substituteCarrier(uint16_t reported);
// A card's module code as reported -> the model code shown in the list.
uint16_t hx6500fp_substituteModule(uint16_t reported);

class hx6500fp_fcSelect : public QDialog
{
    Q_OBJECT
public:
    hx6500fp_fcSelect(hx6500fp_genFC *fc, int multiSelect);
    ~hx6500fp_fcSelect() override;

    // Searches every VISA resource and lists interfaces, carriers and cards in the tree.
    // Returns the number of selectable cards listed (0 to 256).
    virtual int autoFind();

    // The connection flow: true when a session is open or demo mode was chosen,
    // false when the user gave up.
    bool selectAndOpen();

    // Where selectAndOpen() starts; Ask (the default) shows the question first. Direct opens
    // the given card and, when that fails, reports it and goes on to the question.
    hx6500fp_connectRequest request;

    // The 16 x 16 icon of the connection dialogs.
    static QIcon dialogIcon();

    QPushButton *okButton = nullptr;
    QTreeWidget *tree = nullptr;
    QPushButton *cancelButton = nullptr;
    QList<QTreeWidgetItem *> selectedItems;
    QString descriptor;
    uint16_t fcNumbers[256];
    int demo = 0;
    int count = 0;
    ViSession session = 0;
    hx6500fp_genFC *fc = nullptr;

public slots:
    void dblClick(QTreeWidgetItem *item);
    void okPressed();

private:
    enum OpenResult { Opened, TryAgain, GiveUp };
    OpenResult openSelected(const QString &title);
    ViStatus openWithFeedback(const QString &title, ViSession *opened);
    void chooseDemo();
    QString modelText() const;
};
