// The VISA search for carriers and the cards in their positions, without widgets: every
// instrument resource is opened and its carrier asked which card sits where. LXI resources are
// asked in parallel, since each may wait for the network.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

class hx6620_cardSearch
{
public:
    struct Card {
        QString resource;   // descriptor as VISA reported it
        int number = 0;     // position on the carrier, from 1
        uint16_t code = 0;  // module code as reported
        QString model;      // as listed: "6620", "6606-BC"
        bool openable = false;  // a 6620, which this program can open
    };

    // Every card of every carrier found, in the order VISA reports the resources and the
    // positions on each carrier; an LXI carrier reachable under several names is listed once,
    // under the name found first. Empty when VISA cannot be opened or finds nothing.
    static QList<Card> run();

    // The model code listed for a reported one (some cards report older codes).
    static uint16_t shownCode(uint16_t reported);
};
