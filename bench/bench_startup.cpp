// Time from SetCommandLine with a silent login to the loaded, hidden main
// window, on a demo account in a temporary folder. Prints the median.
#include "db/demoaccount.h"
#include "host/clsproductfacade.h"
#include "kit/kddatabase.h"
#include "kit/kderror.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Runs = 7;

// The module's lock, temporary database and settings go to `folder`.
void useFolderAsHome(const QString &folder)
{
    for (const char *name : {"data", "config", "runtime"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("XDG_DATA_HOME", (folder + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (folder + QStringLiteral("/runtime")).toUtf8());
}

void printMessages()
{
    for (const auto &message : ModalSeam::shownMessages())
        std::fprintf(stderr, "  %s\n", qPrintable(message.text));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ModalSeam::setTestMode(true);   // a failure must not wait for a click
    QTemporaryDir folder;
    useFolderAsHome(folder.path());

    const QString system = QStringLiteral("Driver=SQLite;System=") + folder.path() + QStringLiteral("/system.db");
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    const QDate today = QDate::currentDate();
    try {
        KdDatabase systemDb;
        systemDb.Open(system);
        DemoAccount::create(systemDb, folder.path() + QStringLiteral("/demo.db"), password, today.year());
    } catch (const KdError &e) {
        std::fprintf(stderr, "demo account: %s\n", qPrintable(e.description()));
        return 1;
    }
    const QString line = QStringLiteral("-L{%1\t%2\t%3\t%4\t%5\t%6}")
                             .arg(DemoAccount::AccountId, QString::number(today.year()), DemoAccount::UserId,
                                  password, today.toString(Qt::ISODate), system);

    std::vector<qint64> times;
    for (int run = 0; run < Runs; ++run) {
        clsProductFacade facade;
        QElapsedTimer timer;
        timer.start();
        const bool started = facade.SetCommandLine(line);
        times.push_back(timer.elapsed());
        if (!started) {
            std::fprintf(stderr, "start-up refused:\n");
            printMessages();
            return 1;
        }
        facade.LogOff();
    }
    std::sort(times.begin(), times.end());
    std::printf("startup to main window: %lld ms (median of %d runs, %lld-%lld ms)\n",
                static_cast<long long>(times[Runs / 2]), Runs, static_cast<long long>(times.front()),
                static_cast<long long>(times.back()));
    return 0;
}
