/*
 * Builds the parts that maximised list windows share: a fixed toolbar whose clicks run through
 * RunGuarded, an enlarged bold title label, and sorting when a grid's heading row is clicked. Each
 * function stands alone and works on the window or grid passed to it.
 */
#include "workbenchui/listwindow.h"

#include "platform/controls/gridbase.h"
#include "queriesui/guarded.h"

#include <QLabel>
#include <QMainWindow>
#include <QToolBar>

QToolBar *AddListToolbar(QMainWindow *window, const QString &name, std::span<const ToolButtonDef> buttons,
                         const std::function<void(const QString &key)> &click)
{
    QToolBar *bar = window->addToolBar(name);
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // click is captured by copy because the handler outlives this call; the inner lambda only runs
    // during the outer one, so capturing by reference there is enough.
    AddToolButtons(bar, buttons, [click](const QString &key) { RunGuarded([&] { click(key); }); });
    return bar;
}

QLabel *NewTitleLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    // The title is five points larger than the label's default font.
    font.setPointSize(font.pointSize() + 5);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void SortOnHeadingClick(GridBase *grid)
{
    QObject::connect(grid, &GridBase::Click, grid, [grid] {
        const int col = grid->MouseCol();
        // Only heading-row clicks on a real column sort, and only when there are at least two data
        // rows, since Rows() counts the heading.
        if (grid->MouseRow() != 0 || col < 0 || grid->Rows() <= 2)
            return;
        // Selecting the column from row 1 to the last row limits the sort to the data rows and
        // keeps the heading in place.
        grid->SetCol(col);
        grid->SetColSel(col);
        grid->SetRow(1);
        grid->SetRowSel(grid->Rows() - 1);
        grid->Sort(7);
    });
}
