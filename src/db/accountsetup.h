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

// The value a shared option ("cGradeLevel") of a new account starts with;
// "" for an option the account does not keep.
QString sharedOptionDefault(const QString &name);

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
