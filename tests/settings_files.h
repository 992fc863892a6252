#pragma once

#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

// A settings file's bytes as the tests put them there and find them.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Another process's lock on the settings folder's writers' lock file, LOCK_SH or LOCK_EX,
// held until the returned handle goes. A lock of this process's own descriptor conflicts with
// the store's as another process's would: flock locks belong to the open file.
inline std::shared_ptr<void> holdWritersLock(const QString &folder, int how)
{
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/.writer-lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, how) != 0)
        qFatal("cannot take the writers' lock");
    return std::shared_ptr<void>(nullptr, [fd](void *) { ::close(fd); });
}
