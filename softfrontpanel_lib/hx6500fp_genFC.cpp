/*
 * Formats a card's model code as hexadecimal text: 0x6620 gives "6620".
 */
#include "hx6500fp_genFC.h"

hx6500fp_genFC::~hx6500fp_genFC() = default;

QString hx6500fp_genFC::modelText() const
{
    return QString("%1").arg(modelCode, 4, 16, QChar(' '));
}
