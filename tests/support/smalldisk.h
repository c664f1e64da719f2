#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A small tmpfs of its own that a test can fill to the last byte, to see
// what a full disk does to a write. Mounting needs root (or a user
// namespace); without it `mounted()` is false and `why()` says so, and the
// test skips.
class SmallDisk
{
public:
    explicit SmallDisk(int megabytes)
    {
        if (!m_dir.isValid()) {
            m_why = QStringLiteral("no scratch folder for the mount point");
            return;
        }
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=%1m").arg(megabytes), QStringLiteral("tmpfs"),
                                              m_dir.path()});
        m_mounted = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        if (!m_mounted)
            m_why = QStringLiteral("cannot mount a small tmpfs here (needs root): %1")
                        .arg(QString::fromLocal8Bit(mount.readAllStandardError()).trimmed());
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    const QString &why() const { return m_why; }
    QString path() const { return m_dir.path(); }

    // Takes every free byte with a filler file; true when the disk is full.
    bool fill()
    {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        for (const qsizetype chunk : {qsizetype(1) << 20, qsizetype(4096), qsizetype(1)}) {
            const QByteArray bytes(chunk, '\0');
            while (filler.write(bytes) == chunk) {
            }
        }
        return true;
    }
    void unfill() { QFile::remove(fillerPath()); }
    // Gives `bytes` of the filler back: a disk nearly full.
    void unfillBytes(qint64 bytes)
    {
        QFile filler(fillerPath());
        filler.resize(qMax<qint64>(0, filler.size() - bytes));
    }

private:
    QString fillerPath() const { return m_dir.filePath(QStringLiteral("filler")); }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};
