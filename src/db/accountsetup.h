#pragma once

#include <QDate>
#include <QList>
#include <QString>

class KdDatabase;
class SystemAdmin;

// Starts a side ("AP" payables, "AR" receivables) of an account for a year:
// the option rows the program reads, the month-end flags of the year and
// the document types. Also the catalogue of rights the module asks for.
namespace AccountSetup {

enum class Outcome { Enabled, AlreadyEnabled };

// One transaction. A side that already has its start date is left alone
// (AlreadyEnabled). Throws KdError for an unknown side or a start date
// outside `year`.
Outcome enable(KdDatabase &accountDb, const QString &side, int year, const QDate &startDate);

// The options every module of the account reads (coding schemes among
// them), each one the account lacks added with its default.
void insertSharedOptions(KdDatabase &accountDb);

// The side's start date as stored; invalid when the side is not started.
QDate startDate(KdDatabase &accountDb, const QString &side);

struct Right
{
    QString id;
    QString name;
};

// Every right (task id and Chinese name) the module of `side` asks for,
// including the shared archive rights.
QList<Right> rights(const QString &side);
QStringList rightIds(const QString &side);

// Writes the catalogue into the system's rights table.
void defineRights(SystemAdmin &admin, const QString &side);

} // namespace AccountSetup
