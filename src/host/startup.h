#pragma once

#include <QString>
#include <QStringList>
#include <exception>

class frmMain;

// Start-up, close procedure and re-login of the module. The state is the
// module's own: one module per process.

extern QString gcCmdLine;        // the host's command line, its passwords left out
extern bool gbStartOK;           // the main window was created and loaded
extern bool gbMainUnloaded;      // the close procedure completed
extern QString gcInitStep;       // the start-up stage now running

// A "-L{...}" command line: silent login with six tab-separated fields
// (the sixth keeps any further tabs). `silent` is False for any other line.
struct LoginCommand
{
    bool silent = false;
    bool complete = false;       // all six fields are there
    QStringList fields;
};
LoginCommand ParseLoginCommand(const QString &cmd);

// The start-up sequence; true when the module is ready for CallFunction.
// A refused start leaves nothing behind.
bool StartModule(const QString &cCmd);
// The main window's close procedure; false when the close is cancelled.
bool CloseProcedure();
// Menu "重新注册": closes the windows and logs in again interactively.
void Relogin();
// Closes the main window (running the close procedure); true when unloaded.
bool LogOffModule();
// Frees whatever the module still holds (a host that skipped LogOff).
void ReleaseModule();

frmMain *MainForm();             // gfrmMain as the module's main window

// A failure as the user reads it: a KdError's description, else its what().
QString ErrorDescription(const std::exception &e);

QString GetRandomNo();           // "100" to "199"
QString GetResPath(const QString &path);
void ShowLoginError(int code);
