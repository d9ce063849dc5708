#pragma once

// The start view's timing, the same in both windows: a quarter second after the view is shown
// its timer ticks; the first tick of the run shows the wait cursor and, 700 ms later, the view
// asks the frame to put the upgrade form in its place. Later ticks do nothing. The windows'
// start views inherit these; tests shorten the times or mark the switch done.
class CStartViewTiming {
public:
    // Whether this run has switched views already.
    static bool& SwitchedThisRun();
    // The timer's period and the wait after the first tick, in milliseconds.
    static int& TickMilliseconds();
    static int& WaitMilliseconds();
    // At a tick: true for the one tick of the run that switches (it marks the switch done).
    static bool TakeSwitch();
};
