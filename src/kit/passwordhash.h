#pragma once

#include <QString>

// Salted, slow password hashes (argon2id) in the self-describing text form
// "$argon2id$v=19$m=...,t=...,p=...$salt$hash". A password is never kept,
// logged or stored in clear; the buffers used here are wiped after use.
namespace PasswordHash {

// Throws KdError when the hash cannot be computed (out of memory).
QString hash(const QString &password);
// False for a wrong password and for a text that is not a valid hash.
bool verify(const QString &storedHash, const QString &password);
// Spends the time of one hash on nothing, so that an unknown user takes as
// long to refuse as a wrong password.
void burnTime(const QString &password);
// Overwrites the characters of a password this code holds alone, then empties it.
void wipe(QString &password);

} // namespace PasswordHash
