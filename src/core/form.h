#pragma once

namespace ravivar {

// Window geometry in twips, as the settings file keeps it.
struct Geometry
{
    float top = 100;
    float left = 100;
    float height = 2800;
    float width = 6195;
};

// Which part of what the window shows changed, so the window refreshes only that.
enum class FormPart {
    Next, // txtNext text, tooltip, enabled/busy colours
    Options, // chk1Step, chkNoPX: the scheduler's run choice
    Countdown, // lblG_Rtime (the window's own part: it shows the scheduler's countdown)
    Settings, // the settings were read or written: the settings tab's boxes show them again
    NoWake, // whether the computer can be woken for an entry (the settings tab's label)
    Caption, // the window caption
    Busy, // the hourglass
    Tab, // the controls of the page in front (the tab in front is the window's own)
};

} // namespace ravivar
