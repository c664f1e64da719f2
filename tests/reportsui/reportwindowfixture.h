#pragma once

// A logged-in session on the host account with the report fixture's
// ledger, for the tests of the ledger windows.

#include "../host/hostaccount.h"
#include "../print/printfixture.h"
#include "../reports/detailledgerfixture.h"

#include "host/clsproductfacade.h"
#include "platform/controls/kdgrid.h"
#include "platform/modalseam.h"

#include <QAction>

inline QStringList shownTexts()
{
    QStringList texts;
    for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
        texts << m.text;
    return texts;
}

// The cells of a grid column from the first data row on.
inline QStringList gridColumn(const KdGrid *grid, int col)
{
    QStringList cells;
    for (int row = grid->FixedRows(); row < grid->Rows(); ++row)
        cells << grid->TextMatrix(row, col);
    return cells;
}

// The data row whose column `col` holds `text`; -1 when none.
inline int gridRow(const KdGrid *grid, int col, const QString &text)
{
    for (int row = grid->FixedRows(); row < grid->Rows(); ++row)
        if (grid->TextMatrix(row, col) == text)
            return row;
    return -1;
}

inline void trigger(QWidget *window, const char *key)
{
    window->findChild<QAction *>(QLatin1String(key))->trigger();
}
