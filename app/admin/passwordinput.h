#pragma once

#include <QString>

// A new password from the terminal with echo off (typed twice), or the first
// line of standard input when that is not a terminal. Never from the command
// line, where other users could read it. Empty when none was given or the two
// entries differ; `error` says why.
QString readNewPassword(QString *error);

// A random password of `length` characters that are easy to tell apart.
QString randomPassword(int length = 16);

// Writes `text` to `path` readable and writable by its owner only; also
// narrows the mode of a file that was already there. False on failure.
bool writePrivateFile(const QString &path, const QString &text, QString *error);
