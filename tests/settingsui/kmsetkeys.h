#pragma once

// The initial settings window driven by its keys, as its tests use it:
// opened, a page chosen in its tree, a grid cell typed.

#include "../app/roadkeys.h"

#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "settingsui/frmkmset.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTreeWidget>
#include <QtTest>

namespace KmsetKeys {

inline frmKmset *open(QPointer<frmKmset> &window, bool aging = false)
{
    window = new frmKmset;
    window->ZLFX = aging;
    window->show();
    RoadKeys::activate(window);
    return window;
}

// Down in the tree to the page of that title.
inline void toPage(frmKmset *window, const QString &title)
{
    auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    tree->setFocus();
    RoadKeys::press(Qt::Key_Home);
    for (int i = 0; i < 10 && tree->currentItem()->text(0) != title; ++i)
        RoadKeys::press(Qt::Key_Down);
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("Label3"))->text(), title);
    // The subject pages on the way may have said their archives are empty.
    ModalSeam::reset();
}

inline void typeCell(SuperGrid *grid, int row, int col, const QString &text, int key = Qt::Key_Return)
{
    grid->setFocus();
    grid->SetRow(row);
    grid->SetCol(col);
    RoadKeys::type(text);
    RoadKeys::press(key);
    QCoreApplication::processEvents();
}

} // namespace KmsetKeys
