#pragma once

#include <QString>
#include <QStringList>

// The menu ids the host calls functions by: one of the prefixes "AR", "AP",
// "AA" or "AB" (case-sensitive) followed by a function code. Every prefix
// leads to the same main-window menu handler.
namespace MenuTable {

// The menu name of the handler of a menu id; "" when the id is not listed.
QString handlerOf(const QString &cMenuId);

// The first function code listed for a handler; "" when none is.
QString codeOf(const QString &handler);

// Every handler the table names, once each.
QStringList handlers();

} // namespace MenuTable
