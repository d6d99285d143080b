// Card panels for the tests, reached through the connection question as a user reaches them.
#pragma once

#include <QByteArray>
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

} // namespace TestPanel
