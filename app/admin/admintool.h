#pragma once

#include <QStringList>

class QTextStream;

// qelmar-admin's commands, callable without a process of their own.
namespace AdminTool {

// Runs one command line: the program, the command, its options. Reports go
// to `out`, refusals and errors to `err`. Returns the exit status: 0 done,
// 1 failed, 2 refused (a wrong or missing option, or a state that forbids
// the command), 3 some rows of a file refused and the others written.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace AdminTool
