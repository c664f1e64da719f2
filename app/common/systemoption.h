#pragma once

#include <QString>

// The system database named on a command line (`--system` of the host
// shell and of the admin tool), checked before anything opens it.
namespace SystemOption {

enum class Use {
    Existing,   // the database must be there already
    Create,     // a command that sets up a new system database
};

// Why `connectString` may not be used, or "" when it may: a password in it
// (every user can read a command line in the process list), a malformed
// string, an SQLite string without its system file, or with Use::Existing
// an SQLite system file that is not there (opening it would make an empty
// one).
QString refusal(const QString &connectString, Use use);

} // namespace SystemOption
