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
        *reinterpret_cast<void **>(&m_fail) = dlsym(RTLD_DEFAULT, "slow_disk_fail");
        *reinterpret_cast<void **>(&m_failRenames) =
            dlsym(RTLD_DEFAULT, "slow_disk_fail_renames");
        if (!m_set || !m_opens || !m_events || !m_fail || !m_failRenames)
            qFatal("the slow-disk shim is not preloaded (LD_PRELOAD=libslow_disk.so)");
    }
    ~SlowDisk() // the disk is fast and sound again for whatever follows
    {
        m_set(0, 0, 0);
        m_fail(0, 0, 0);
        m_failRenames(0);
    }

    // Every open of a settings file (or only the first of each) and every sync slower.
    void set(int openMs, bool firstOpenOnly, int syncMs) { m_set(openMs, firstOpenOnly, syncMs); }
    // That many read-only opens of settings files fail (EIO), closes of new files fail after
    // half the file was written (EDQUOT), and syncs fail (EIO); -1: all of them.
    static constexpr int kAlways = -1;
    void fail(int readOpens, int closes, int syncs) { m_fail(readOpens, closes, syncs); }
    // That many renames of a new file onto its settings file fail (EIO).
    void failRenames(int renames) { m_failRenames(renames); }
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
    void (*m_fail)(int, int, int) = nullptr;
    void (*m_failRenames)(int) = nullptr;
};
