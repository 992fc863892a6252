#pragma once

#include <QObject>

#include <functional>

class QTimer;
class SettingsStore;

// The automatic change through the fixed colours: its timer and clock, the colour for the
// next tick and the start, and the reading of the stored pace and duration. At each tick it
// names the colour to paint, which the window paints as if it had been picked from the menu.
class TimedChange : public QObject
{
    Q_OBJECT

public:
    // Milliseconds on a clock that only goes forward, whatever happens to the date and time.
    using Clock = std::function<qint64()>;
    static qint64 steadyMilliseconds();

    explicit TimedChange(SettingsStore &store, QObject *parent = nullptr);

    // Tests give a clock of their own.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Starts now; the first tick comes one stored pause later.
    void start();
    void stop();

    // The colour entry for the next tick (kept across changes within a run), and the start of
    // the running change on the clock, in ms.
    int autoIndex() const { return AutoIndex; }
    qint64 autoStartTime() const { return AutoStartTime; }

signals:
    // A tick: the colour entry to paint, and whether the stored duration has passed (the
    // change has then stopped; its last tick still paints). The duration is read anew at
    // each tick, so a new one counts at once.
    void ticked(int colour, bool last);

private:
    void onTimeout();

    SettingsStore &m_store;
    QTimer *const Timer_Auto;
    Clock m_clock = &TimedChange::steadyMilliseconds;
    int AutoIndex = 0;
    qint64 AutoStartTime = 0;
};
