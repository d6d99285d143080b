// Remote control of the panel: the SCPI server on the panel's engine, with the settings of the
// panel's dialogs (a client's change shows in them and reaches the card as a change by hand
// does), the panel's Reset Device for *RST, and the "Remote" indicator in the status group.
#pragma once

#include <QHostAddress>
#include <QObject>

#include "hx6620_acqSettings.h"
#include "hx6620fp_recordFile.h"

class QLabel;
class hx6620fp_App;
class remoteEngineBackend;
class remoteServer;

class hx6620fp_remoteLink : public QObject
{
    Q_OBJECT
public:
    explicit hx6620fp_remoteLink(hx6620fp_App *panel);

    // False with one clear message in *error.
    bool listen(const QHostAddress &address, quint16 port, QString *error);

    remoteEngineBackend *backend = nullptr;
    remoteServer *server = nullptr;
    QLabel *indicator = nullptr;

private:
    bool applySettings(const hx6620_acqSettings &s, QString *error);
    bool acquiredRecord(hx6620fp_recordFile::Record &out) const;
    void showClients(int count);

    hx6620fp_App *panel;
};
