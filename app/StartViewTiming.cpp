/*
 * Holds the start view's timing values as function-local statics that tests can change by
 * reference, and hands out one view switch per run.
 */
#include "app/StartViewTiming.h"

bool& CStartViewTiming::SwitchedThisRun()
{
    static bool switched = false;
    return switched;
}

int& CStartViewTiming::TickMilliseconds()
{
    static int milliseconds = 250;
    return milliseconds;
}

int& CStartViewTiming::WaitMilliseconds()
{
    static int milliseconds = 700;
    return milliseconds;
}

bool CStartViewTiming::TakeSwitch()
{
    // Only the first call returns true; every later tick finds the flag already set.
    if (SwitchedThisRun())
        return false;
    SwitchedThisRun() = true;
    return true;
}
