/*
 * Builds the application panel by having a ModalAnswerer reply to the connection question raised
 * during construction, then works its widgets and reads its curves. Callers own the returned
 * panel, while the hx6620_fc it was built on stays theirs and is passed in by reference.
 */
#include "TestPanel.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <qwt_plot_curve.h>

#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"
#include "hx6620fp_chanConfigTab.h"
#include "hx6620fp_feConfigWidget.h"

namespace TestPanel {

std::unique_ptr<hx6620fp_App> demo(hx6620_fc &fc)
{
    // The answer is queued before the panel is constructed, since the question comes up inside the
    // constructor.
    ModalAnswerer answerer;
    answerer.answerText("Run In Demo Mode");
    auto app = std::make_unique<hx6620fp_App>(&fc);
    answerer.waitDone(5000);
    return app;
}

std::unique_ptr<hx6620fp_App> real(hx6620_fc &fc)
{
    ModalAnswerer answerer;
    answerer.answerText("Auto Find");
    auto app = std::make_unique<hx6620fp_App>(&fc);
    if (!answerer.waitDone(5000) || app->demo)
        return nullptr;
    return app;
}

std::unique_ptr<hx6620fp_App> realOn(hx6620_fc &fc, const QByteArray &system)
{
    if (!SimSystem::load(system))
        return nullptr;
    auto app = real(fc);
    // Resetting last keeps the driver calls made while connecting out of the test's counts.
    SimSystem::resetCounts();
    return app;
}

void enableChannels(hx6620fp_App &app, int pattern)
{
    // Pattern 0x5 checks tabs 0 and 2 and unchecks 1 and 3.
    for (int i = 0; i < 4; ++i)
        app.fePanel->chanTabs[i]->enabled->setChecked(pattern & (1 << i));
}

int sampleCount(const hx6620fp_App &app, int curve)
{
    return static_cast<int>(app.curves[curve]->dataSize());
}

QVector<double> curveValues(const hx6620fp_App &app, int curve)
{
    QVector<double> v;
    for (int j = 0; j < sampleCount(app, curve); ++j)
        v << app.curves[curve]->sample(j).y();
    return v;
}

bool acquire(hx6620fp_App &app, int timeoutMs)
{
    app.startButton->click();
    QElapsedTimer t;
    t.start();
    // qWait runs the event loop, so the acquisition can progress while this waits.
    while (app.running != 0 && t.elapsed() < timeoutMs)
        QTest::qWait(10);
    return app.running == 0;
}

} // namespace TestPanel
