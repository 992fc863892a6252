/*
 * Runs a repeating timer whose every timeout compares the whole seconds since the start with the
 * stored duration, stops the timer once that is reached, then emits the colour index and advances
 * it.
 */
#include "testscreen/timed_change.h"

#include "settings/stored_settings.h"
#include "testscreen/colour_table.h"

#include <QTimer>

#include <chrono>

qint64 TimedChange::steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TimedChange::TimedChange(SettingsStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , Timer_Auto(new QTimer(this))
{
    Timer_Auto->setObjectName(QStringLiteral("Timer_Auto"));
    Timer_Auto->setTimerType(Qt::PreciseTimer);
    connect(Timer_Auto, &QTimer::timeout, this, &TimedChange::onTimeout);
}

void TimedChange::start()
{
    AutoStartTime = m_clock();
    // The pause is read only here, so a newly stored one counts from the next start.
    Timer_Auto->start(StoredSettings::readPause(m_store));
}

void TimedChange::stop()
{
    Timer_Auto->stop();
}

void TimedChange::onTimeout()
{
    // Whole seconds between the start and now, each read to the whole second.
    const qint64 elapsed = m_clock() / 1000 - AutoStartTime / 1000;
    const double limit = StoredSettings::readDuration(m_store);
    // Started at 1900 ms, a tick at 3100 ms gives 3 - 1 = 2, so a limit of 2 is met after 1.2 s.
    const bool last = double(elapsed) >= limit;
    if (last)
        stop();
    AutoIndex = fixedColourFrom(AutoIndex);
    // The index advances before the slots run, so autoIndex() already gives them the following
    // value.
    emit ticked(AutoIndex++, last);
}

#include "moc_timed_change.cpp"
