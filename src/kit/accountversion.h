#pragma once

#include <QString>

class KdDatabase;

// The version of an account database's tables, kept in the account itself
// (one row of AccSchemaVersion) and written wherever the account's tables
// are made or brought up to date. Every change to the tables this program
// relies on raises Current. An account without the row was made before the
// version was kept and is older.
namespace AccountVersion {

constexpr int Current = 1;

inline const QString Table = QStringLiteral("AccSchemaVersion");

// The stored version; 0 when the account keeps none.
int stored(KdDatabase &accountDb);

// The administrator's command that brings the tables of an account year up
// to this program's version.
QString upgradeCommand(const QString &systemConnect, const QString &accId, int year);

// Why this program cannot work on the tables of an account year whose stored
// version is `version` ("账套001（演示账套）2026年度" as `accountYear`), or
// an empty text when they are this program's.
QString refusal(int version, const QString &accountYear, const QString &upgradeCommand);

} // namespace AccountVersion
