/*
 * Builds one row, an editable box for the descriptor above a list for the card number, which the
 * dialog fills and reads through the two public pointers.
 */
#include "hx6500fp_fcEnterAddressFc.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

hx6500fp_fcEnterAddressFc::hx6500fp_fcEnterAddressFc(hx6500fp_genFC *) : QWidget(nullptr)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const int h = QFontMetrics(font()).height();

    auto *a = new QHBoxLayout;
    a->addWidget(new QLabel(QStringLiteral("Instrument Descriptor:")));
    descriptorBox = new QComboBox;
    descriptorBox->setEditable(true);
    // Measured in font heights, so the box grows with the font.
    descriptorBox->setMinimumWidth(20 * h);
    descriptorBox->setToolTip(QStringLiteral(
        "Enter the Instrument descriptor for the Function Card you want to connect to.<br>Examples:<br>"
        "<b>VXI0::1::INSTR</b> - VXI mainframe 0, Module with Logical Address 1<br>"
        "<b>TCPIP::192.168.2.60::INSTR</b> - Network Instrument with IP Address 192.168.2.60"));
    a->addWidget(descriptorBox);
    layout->addLayout(a);

    auto *b = new QHBoxLayout;
    b->addWidget(new QLabel(QStringLiteral("Function Card Number:")));
    fcNumberBox = new QComboBox;
    // Has to be the first item: it takes index 0, which means no card chosen, and so "FC 3" gets
    // index 3 and the index can be stored and returned as the card number.
    fcNumberBox->addItem(QStringLiteral("Select"));
    for (int i = 1; i <= 8; ++i)
        fcNumberBox->addItem(QStringLiteral("FC %1").arg(i));
    fcNumberBox->setToolTip(QStringLiteral("Select the Function Card Number"));
    b->addWidget(fcNumberBox);
    b->addStretch();
    layout->addLayout(b);
}
