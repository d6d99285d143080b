#include <QApplication>
#include <QSplashScreen>
#include <csignal>

#include "hx6620fp_App.h"
#include "hx6500fp_messages.h"
#include "hx6500fp_splashLabel.h"
#include "hx6620_fc.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // A write beyond the file-size limit fails with an error the panel reports instead of
    // ending the process.
    std::signal(SIGXFSZ, SIG_IGN);

    hx6620_fc fc;
    hx6500fp_setModelText(fc.modelText());

    const QString splashText = hx6500fp_splashLabel::splashText(fc.description());
    const hx6500fp_splashLabel splashPicture(1.0f, 20, fc.modelCode, true, fc.legalNotice(), splashText);
    QSplashScreen splash(splashPicture);
    splash.show();

    hx6620fp_App panel(&fc);

    centerOnScreen(&panel);
    panel.show();
    splash.finish(&panel);

    app.exec();
    return 0;
}
