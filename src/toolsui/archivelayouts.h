#pragma once

#include "toolsui/archiveeditor.h"

// The archive editors of the settings menu: the menu entry, the right it
// runs under, the text shown when it cannot start, and its archive.
struct ArchiveEntry
{
    QString menu;
    QString task;
    QString failure;
    ArchiveLayout layout;
};

// The editors of a side ("AR" the customers' archives, else the vendors').
QList<ArchiveEntry> ArchiveEntries(const QString &side);
// The currency and the user-defined items, which the module opens under
// rights of the suite.
ArchiveLayout CurrencyLayout();
ArchiveLayout UserDefineLayout();
