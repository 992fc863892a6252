#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <dlfcn.h>

// The slow-disk shim (helpers/slow_disk.c), which CTest preloads into the tests that use it.
class SlowDisk
{
public:
    SlowDisk()
    {
        *reinterpret_cast<void **>(&m_set) = dlsym(RTLD_DEFAULT, "slow_disk_set");
        *reinterpret_cast<void **>(&m_opens) = dlsym(RTLD_DEFAULT, "slow_disk_opens");
        *reinterpret_cast<void **>(&m_events) = dlsym(RTLD_DEFAULT, "slow_disk_events");
        if (!m_set || !m_opens || !m_events)
            qFatal("the slow-disk shim is not preloaded (LD_PRELOAD=libslow_disk.so)");
    }
    ~SlowDisk() { m_set(0, 0, 0); } // the disk is fast again for whatever follows

    // Every open of a settings file (or only the first of each) and every sync slower.
    void set(int openMs, bool firstOpenOnly, int syncMs) { m_set(openMs, firstOpenOnly, syncMs); }
    long opens() const { return m_opens(); }
    // "sync PATH" and "rename FROM TO" lines, in the order they happened.
    QByteArray events() const
    {
        QByteArray buffer(16384, '\0');
        m_events(buffer.data(), size_t(buffer.size()));
        return QByteArray(buffer.constData());
    }

private:
    void (*m_set)(int, int, int) = nullptr;
    long (*m_opens)() = nullptr;
    void (*m_events)(char *, size_t) = nullptr;
};
