#pragma once

#include <QString>

// Where the shell takes a password from; never the command line.
namespace PasswordSource {

// The first line of a file that only its owner may read or write.
// Returns false with `error` set otherwise.
bool fromFile(const QString &path, QString &password, QString &error);
// The first line of standard input; asked for without echo on a terminal.
QString fromStdin();

// Overwrites a secret before it is let go.
void wipe(QString &secret);

} // namespace PasswordSource
