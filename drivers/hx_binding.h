// Loads the three outside libraries at run time and resolves their functions by name.
#pragma once

#include <QString>

class hx_binding
{
public:
    enum Library { Visa = 0, Driver = 1, Common = 2 };

    // The function's address, or null when the library or the name cannot be resolved.
    // Thread-safe; results are cached until reset().
    static void *resolve(Library lib, const char *name);

    // The file name tried for a library: the environment variable
    // KORVID_VISA_LIBRARY / KORVID_DRIVER_LIBRARY / KORVID_COMMON_LIBRARY, else the
    // bundled simulator beside the executable or, as installed, beside this library.
    static QString libraryName(Library lib);

    // Forgets every resolved function and unloads nothing; the next call resolves anew
    // (lets a test switch libraries through the environment).
    static void reset();
};
