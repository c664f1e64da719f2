#pragma once

#include <QString>

class KdDatabase;

// A ready-to-try account: one company and one year with its archives, chart
// of accounts, currencies and rates, the payables side started on January 1,
// and the user "demo" holding every right of the module.
namespace DemoAccount {

inline const QString AccountId = QStringLiteral("999");
inline const QString UserId = QStringLiteral("demo");

// On a system database whose tables exist.
bool exists(KdDatabase &systemDb);

// Creates the system tables when missing, then the demo account in
// `database` (the SQLite file or PostgreSQL schema) for `year`, unless the
// system already holds it: then nothing is changed and False is returned.
// The account's rows go in one transaction, then the system's in another.
// Throws KdError.
bool create(KdDatabase &systemDb, const QString &database, const QString &password, int year);

} // namespace DemoAccount
