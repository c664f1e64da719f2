#pragma once

#include <QString>

// The module's side folder and the per-session temporary file database
// (an SQLite file there, staged prints and documents).

// The per-user folder of the side's files ("<data>/qelmar/AP"), created
// when missing.
QString ModuleSideFolder();

// "<stem><gcRndNo>Rnd_<session id>.db"; "_100" stands in for a session id
// that cannot be read.
QString GetTmpDbName(const QString &stem);

// The process's terminal-session id as text; "" when it cannot be read.
QString GetTermSessionId();

// Forms the session's path into gSession.cTmpDBPath and deletes a leftover
// file of that name. Throws KdError.
void PrepareTmpDbPath();
// Creates the database at that path into gSession.oTmpDB. Throws KdError.
void CreateTmpDb();
// Closes the temporary database and deletes its file.
void RemoveTmpDb();
