// The one application object of a fuzz target with widgets, on the offscreen platform.
#pragma once

class QApplication;

class FuzzApp
{
public:
    // Creates the application on first use (later calls return it); points the remembered
    // file into a temporary folder so that no run touches the user's own.
    static QApplication *start(int *argc, char ***argv);
    // A temporary folder that lives as long as the process.
    static const char *scratchDir();
};
