#pragma once

class QString;

// The stored pace and duration of the automatic change, as the change uses them. The dialog
// only ever stores entries of its lists; any other text counts as absent, so no hand-edited
// value can make the timer spin or the change run for ever.

// "MSTime": a whole number of milliseconds from 10 to 1000; otherwise 500.
int pauseMilliseconds(const QString &stored);

// "Combo_Brek": a finite number of seconds from 1 to 3600; otherwise 10.
double durationSeconds(const QString &stored);
