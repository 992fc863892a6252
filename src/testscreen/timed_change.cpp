#include "testscreen/timed_change.h"

#include "settings/stored_settings.h"
#include "testscreen/colour_table.h"

#include <QTimer>

TimedChange::TimedChange(SettingsStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , Timer_Auto(new QTimer(this))
{
    Timer_Auto->setObjectName(QStringLiteral("Timer_Auto"));
    Timer_Auto->setTimerType(Qt::PreciseTimer);
}

void TimedChange::start(qint64 nowMs)
{
    AutoStartTime = nowMs;
    Timer_Auto->start(StoredSettings::readPause(m_store));
}

void TimedChange::stop()
{
    Timer_Auto->stop();
}

TimedChange::Tick TimedChange::tick(qint64 nowMs)
{
    // Whole seconds between the start and now, each read to the whole second.
    const qint64 elapsed = nowMs / 1000 - AutoStartTime / 1000;
    const double limit = StoredSettings::readDuration(m_store);
    const bool last = double(elapsed) >= limit;
    if (last)
        stop();
    // The last tick still paints.
    AutoIndex = fixedColourFrom(AutoIndex);
    return {AutoIndex++, last};
}

#include "moc_timed_change.cpp"
