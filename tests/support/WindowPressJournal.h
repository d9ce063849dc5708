#pragma once

// What both windows' whole-upgrade tests expect of the journal of presses after the demo
// radio was upgraded through the window on COM1 (the flash rate dialog answered 115,200 Bd, the
// bootstrap prompt and the success message OK), and of the carry-over records.
void ExpectDemoUpgradeJournalledByTheWindow();
