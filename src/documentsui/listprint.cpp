/*
 * Prints, previews, exports or sets up pages for the document list through PrintReport with table
 * TableNumber. PrnSet sets up the margins on the list's first print and hides grid column 0 by
 * giving it zero width, restoring the width on both exits. Export first runs PrepareGridExport,
 * and a failure there ends the call. SaveMargins stores the margins only when the list has an
 * RTPrn child.
 */
#include "documentsui/listprint.h"

#include "commonui/msgbox.h"
#include "platform/controls/gridbase.h"
#include "platform/controls/rtprn.h"
#include "print/printreport.h"

#include <QLabel>
#include <QLineEdit>

namespace ListPrint {

void PrnSet(QWidget *list, GridBase *grid, int printType)
{
    // The stored margins apply from the list's first print on.
    if (!list->findChild<RTPrn *>(QStringLiteral("RTPrn1"), Qt::FindDirectChildrenOnly))
        PrnMarginCls().MarginInit(list, TableNumber);
    const int markWidth = grid->ColWidth(0);
    grid->SetColWidth(0, 0);
    if (printType == PrintExport && !PrepareGridExport(list, grid, {{7, 5}, {8, 5}, {9, 5}, {10, 5}})) {
        grid->SetColWidth(0, markWidth);
        return;
    }
    const auto *title = list->findChild<QLabel *>(QStringLiteral("Label1"));
    const auto *countCaption = list->findChild<QLabel *>(QStringLiteral("lblNum"));
    const auto *count = list->findChild<QLineEdit *>(QStringLiteral("txtNum"));
    // A missing caption or count control gives empty text rather than failing.
    gPrnCaption.Caption = title ? title->text() : QString();
    gPrnCaption.ItemName1 = (countCaption ? countCaption->text() : QString()) + QStringLiteral("：");
    gPrnCaption.ItemStr1 = count ? count->text() : QString();
    PrintReport(list, grid, TableNumber, printType, 1, 0);
    grid->SetColWidth(0, markWidth);
}

void SaveMargins(QWidget *list)
{
    if (list->findChild<RTPrn *>(QStringLiteral("RTPrn1"), Qt::FindDirectChildrenOnly))
        PrnMarginCls().MarginSave(list, TableNumber);
}

} // namespace ListPrint
