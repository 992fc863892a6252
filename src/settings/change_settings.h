#pragma once

class QString;

// The stored pace and duration of the automatic change, as the change uses them. Numbers are
// taken as written, a hand-edited one as well as a list entry; only what would break the
// change counts as absent.

// The pace: a whole number of milliseconds above zero that the timer can hold; otherwise the
// settings list's default. Zero or less would make the timer spin.
int pauseMilliseconds(const QString &stored);

// The duration: any finite number of seconds; otherwise the settings list's default. Zero or
// less gives one tick.
double durationSeconds(const QString &stored);
