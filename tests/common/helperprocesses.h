#pragma once

// Child sessions (enginehelper) started together and let go at one moment.

#include <QProcess>
#include <QStringList>
#include <QtTest>
#include <memory>
#include <vector>

class HelperProcesses
{
public:
    ~HelperProcesses() { killAll(); }

    // Starts `count` helpers with the same arguments and waits until each is
    // ready; false when one is not.
    bool start(int count, const QStringList &arguments)
    {
        for (int i = 0; i < count; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QStringLiteral(QELMAR_ENGINEHELPER), arguments);
            if (!process->waitForStarted(10000))
                return false;
            m_processes.push_back(std::move(process));
        }
        for (auto &process : m_processes) {
            if (readLine(*process) != QLatin1String("ready"))
                return false;
        }
        return true;
    }

    void go()
    {
        for (auto &process : m_processes)
            process->write("go\n");
        for (auto &process : m_processes)
            process->waitForBytesWritten(5000);
    }

    // The next line of one helper's output; "" when none comes in time.
    static QString readLine(QProcess &process, int timeoutMs = 60000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!process.canReadLine()) {
            if (deadline.hasExpired())
                return {};
            if (!process.waitForReadyRead(200) && process.state() == QProcess::NotRunning && !process.canReadLine())
                return {};
        }
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    // Every line each helper prints until it ends.
    QStringList collectAll(int timeoutMs = 120000)
    {
        QStringList lines;
        for (auto &process : m_processes) {
            process->waitForFinished(timeoutMs);
            const QString text = QString::fromUtf8(process->readAllStandardOutput());
            lines += text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        return lines;
    }

    QProcess &at(int i) { return *m_processes.at(size_t(i)); }
    int size() const { return int(m_processes.size()); }

    void killAll()
    {
        for (auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        m_processes.clear();
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
