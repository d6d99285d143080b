#include <QApplication>

#include "hx6620_fc.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    hx6620_fc fc;
    (void)fc;
    return 0;
}
