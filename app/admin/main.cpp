// qelmar-admin: keeps the system database (accounts, their years and the
// years' databases, users, rights, sessions), starts the payables side of
// an account year and creates the demo account.
#include "admintool.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qelmar-admin"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    return AdminTool::run(QCoreApplication::arguments(), out, err);
}
