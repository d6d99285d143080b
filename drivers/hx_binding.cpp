/*
 * Finds functions by name in three libraries loaded at run time, each chosen by an environment
 * variable or falling back to the simulator. A lookup goes to the cache first, then loads the
 * library if that was not yet tried, and stores the result. One mutex guards the shared state, so
 * lookups and resets from several threads take turns.
 */
#include "hx_binding.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include <dlfcn.h>

#include <memory>
#include <vector>

namespace {

struct BindingState {
    QMutex mutex;
    std::unique_ptr<QLibrary> libs[3];
    bool tried[3] = {false, false, false};
    QHash<QByteArray, void *> cache[3];
    std::vector<std::unique_ptr<QLibrary>> retired;
};

BindingState &state()
{
    static BindingState s;
    return s;
}

// The folder of the library this code is in: the installed layout keeps the simulator there.
QString bindingFolder()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&bindingFolder), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

// Indexed by the Library enum, so the order must match Visa, Driver, Common.
const char *const envNames[3] = {"KORVID_VISA_LIBRARY", "KORVID_DRIVER_LIBRARY", "KORVID_COMMON_LIBRARY"};

} // namespace

QString hx_binding::libraryName(Library lib)
{
    const QString fromEnv = qEnvironmentVariable(envNames[lib]);
    if (!fromEnv.isEmpty())
        return fromEnv;
    QString dir;
    // applicationDirPath() needs the application object; without one dir stays empty and the loop
    // skips it.
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    for (const QString &folder : {dir, bindingFolder()}) {
        if (folder.isEmpty())
            continue;
        const QString beside = folder + QStringLiteral("/libhx_sim.so");
        if (QFileInfo::exists(beside))
            return beside;
    }
    return QStringLiteral("hx_sim");
}

void *hx_binding::resolve(Library lib, const char *name)
{
    BindingState &s = state();
    QMutexLocker lock(&s.mutex);
    const QByteArray key(name);
    auto it = s.cache[lib].constFind(key);
    if (it != s.cache[lib].constEnd())
        return it.value();
    if (!s.tried[lib]) {
        // Set before loading, so a failed load is not repeated for each further name until
        // reset().
        s.tried[lib] = true;
        s.libs[lib].reset(new QLibrary(libraryName(lib)));
        if (!s.libs[lib]->load())
            s.libs[lib].reset();
    }
    void *fn = nullptr;
    if (s.libs[lib])
        fn = reinterpret_cast<void *>(s.libs[lib]->resolve(name));
    // A null result is stored too: a missing name stays null until reset().
    s.cache[lib].insert(key, fn);
    return fn;
}

void hx_binding::reset()
{
    BindingState &s = state();
    QMutexLocker lock(&s.mutex);
    for (int i = 0; i < 3; ++i) {
        s.cache[i].clear();
        s.tried[i] = false;
        // The library stays loaded: pointers handed out before may still be in use.
        if (s.libs[i])
            s.retired.push_back(std::move(s.libs[i]));
    }
}
