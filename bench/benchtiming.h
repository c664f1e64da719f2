#pragma once

// Time and memory of a benchmark's runs: wall and processor time of a
// piece of work, and the process's peak resident memory.

#include <QElapsedTimer>
#include <QFile>
#include <sys/resource.h>
#include <functional>

namespace BenchTiming {

inline qint64 cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Wall time; the process's own processor time in *cpu (SQLite works in the
// process, so on a busy machine that is the steadier figure).
inline qint64 timed(const std::function<void()> &work, qint64 *cpu = nullptr)
{
    QElapsedTimer timer;
    const qint64 before = cpuMs();
    timer.start();
    work();
    if (cpu)
        *cpu = cpuMs() - before;
    return timer.elapsed();
}

// The process's peak resident memory in MB since the last reset.
inline double peakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

inline void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace BenchTiming
