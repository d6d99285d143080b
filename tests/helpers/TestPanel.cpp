#include "TestPanel.h"

#include "ModalAnswerer.h"
#include "SimSystem.h"
#include "hx6620_fc.h"
#include "hx6620fp_App.h"

namespace TestPanel {

std::unique_ptr<hx6620fp_App> demo(hx6620_fc &fc)
{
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
    SimSystem::resetCounts();
    return app;
}

} // namespace TestPanel
