#pragma once

namespace partwright::app {

// Without a display the window cannot start, and Qt would end the program
// with an abort and its plugin's messages. This says so in one line, that
// partwright-cli needs no display, and ends the program with status 1:
// at once where no display is set (and no platform chosen through
// QT_QPA_PLATFORM), else should the platform fail to start while the
// application object is made. Lives for that making.
class DisplayNeeded {
public:
    DisplayNeeded();
    ~DisplayNeeded();
    DisplayNeeded(const DisplayNeeded&) = delete;
    DisplayNeeded& operator=(const DisplayNeeded&) = delete;
};

} // namespace partwright::app
