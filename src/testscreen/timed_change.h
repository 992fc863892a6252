#pragma once

#include <QObject>

class QTimer;
class SettingsStore;

// The automatic change through the fixed colours: its timer, the colour for the next tick
// and the start, and the reading of the stored pace and duration. The window paints what
// each tick names, as if the colour had been picked from the menu.
class TimedChange : public QObject
{
    Q_OBJECT

public:
    explicit TimedChange(SettingsStore &store, QObject *parent = nullptr);

    // Ticks at the stored pace; the window handles its timeout.
    QTimer *timer() const { return Timer_Auto; }

    // Starts at `nowMs` on the steady clock; the first tick comes one pause later.
    void start(qint64 nowMs);
    void stop();

    struct Tick
    {
        int colour; // the colour entry to paint
        bool last;  // the stored duration has passed: the change has stopped
    };
    // A tick at `nowMs`: the duration is read anew each time, so a new one counts at once.
    Tick tick(qint64 nowMs);

    // The colour entry for the next tick (kept across changes within a run), and the start of
    // the running change on the steady clock, in ms.
    int autoIndex() const { return AutoIndex; }
    qint64 autoStartTime() const { return AutoStartTime; }

private:
    SettingsStore &m_store;
    QTimer *const Timer_Auto;
    int AutoIndex = 0;
    qint64 AutoStartTime = 0;
};
