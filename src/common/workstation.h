#pragma once

#include <QString>

// The work folder the mail control of the remote transfer works in: the
// program's data folder of the user, created when missing.
QString GetWindowsDir();

// The computer's name.
QString GetMachineName();
