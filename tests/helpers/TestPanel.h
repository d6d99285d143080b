// Card panels for the tests, reached through the connection question as a user reaches them.
#pragma once

#include <QByteArray>
#include <QVector>
#include <memory>

class hx6620_fc;
class hx6620fp_App;

namespace TestPanel {

// A panel in demo mode ("Run In Demo Mode" answered).
std::unique_ptr<hx6620fp_App> demo(hx6620_fc &fc);
// A panel on the first card of the simulator's system as it is loaded now, found by Auto Find;
// null when the search does not end or ends in demo mode.
std::unique_ptr<hx6620fp_App> real(hx6620_fc &fc);
// Loads the system, then real(); the simulator's call counts start from zero after it.
std::unique_ptr<hx6620fp_App> realOn(hx6620_fc &fc, const QByteArray &system);

// Checks the "Channel Enabled" box of channel i+1 exactly when bit i of pattern is set.
void enableChannels(hx6620fp_App &app, int pattern);
// Samples in the curve of channel curve+1, and their values.
int sampleCount(const hx6620fp_App &app, int curve);
QVector<double> curveValues(const hx6620fp_App &app, int curve);
// Clicks "Start DAQ" and waits up to timeoutMs for the acquisition to end; false if it does not.
bool acquire(hx6620fp_App &app, int timeoutMs = 20000);

} // namespace TestPanel
