/*
 * Small helpers shared by windows: moving focus, reaching the main window's menus and actions by
 * object name, filling a table widget from a recordset, and capping a text field at a column's
 * width. The main-window helpers look the object up each time they run, and do nothing when
 * gfrmMain or the named object is absent.
 */
#include "commonui/uihelpers.h"

#include "common/sessioncontext.h"
#include "common/values.h"
#include "platform/controls/focuschain.h"
#include "kit/kderror.h"
#include "kit/kdrecordset.h"
#include "kit/kdtextwidths.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QHash>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPoint>
#include <QTableWidget>

namespace {

QString reportMenuName(int number)
{
    // Maps report numbers to action object names in the main window. Numbers 1 and 3 share one
    // entry. Numbers 6 to 8, or above 13, have none, so value() returns an empty string.
    static const QHash<int, QString> menus = {
        {1, QStringLiteral("MnuTFXQK")},  {2, QStringLiteral("MnuTFXFK")},
        {3, QStringLiteral("MnuTFXQK")},  {4, QStringLiteral("MnuTFXSK")},
        {5, QStringLiteral("MnuTFXYS")},  {9, QStringLiteral("MnuTKMMX")},
        {10, QStringLiteral("MnuTKMYE")}, {11, QStringLiteral("MnuTYWDZ")},
        {12, QStringLiteral("MnuTYWMX")}, {13, QStringLiteral("MnuTYWZZ")},
    };
    return menus.value(number);
}

} // namespace

void MoveFocusNext(QWidget *control, QWidget *form)
{
    Controls::moveFocusNext(control, form);
}

void OpenReportByNumber(int number)
{
    const QString menu = reportMenuName(number);
    // An unknown number or a missing main window ends quietly, and a missing action is skipped the
    // same way below.
    if (menu.isEmpty() || !gfrmMain)
        return;
    if (QAction *action = gfrmMain->findChild<QAction *>(menu))
        action->trigger();
}

void FillGridFromRecordset(KdRecordset &rs, QTableWidget *grid, bool noHeading)
{
    // clear() drops the old items and headings first, so a grid refilled from a smaller recordset
    // keeps no stale cells.
    grid->clear();
    grid->setColumnCount(rs.FieldCount());
    grid->setRowCount(rs.RecordCount());
    if (!noHeading) {
        QStringList headings;
        for (int field = 0; field < rs.FieldCount(); ++field)
            headings << rs.FieldName(field);
        grid->setHorizontalHeaderLabels(headings);
    }
    int row = 0;
    // Rows are written by position from MoveFirst into a grid sized by RecordCount. NullToEmpty
    // turns database nulls into item text, and the grid takes ownership of each new item.
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext(), ++row)
        for (int field = 0; field < rs.FieldCount(); ++field)
            grid->setItem(row, field, new QTableWidgetItem(NullToEmpty(rs.Value(field))));
}

void OfferMainMenu(QAbstractScrollArea *grid, const QString &name)
{
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid, &QWidget::customContextMenuRequested, grid, [grid, name](const QPoint &pos) {
        // The menu is found when the click comes, not when connecting, so a menu the main window
        // makes later still appears. No menu means no popup.
        QMenu *menu = gfrmMain ? gfrmMain->findChild<QMenu *>(name) : nullptr;
        // A scroll area reports the click position in viewport coordinates, so the position is
        // mapped from the viewport, not from the grid itself.
        if (menu)
            menu->popup(grid->viewport()->mapToGlobal(pos));
    });
}

void PopupToolbarMenu(QWidget *window, QWidget *toolbar, const QPoint &pos, bool captionsShown)
{
    window->raise();
    window->activateWindow();
    // The toolbar menu is looked for under the window's parent. A window without a parent still
    // comes to the front, but shows no menu.
    QWidget *main = window->parentWidget();
    QMenu *menu = main ? main->findChild<QMenu *>(QStringLiteral("MnuTB")) : nullptr;
    if (!menu)
        return;
    // The checkable entry is set to mirror captionsShown before the menu appears.
    if (auto *entry = main->findChild<QAction *>(QStringLiteral("MnuTBXZ")))
        entry->setChecked(captionsShown);
    menu->popup(toolbar->mapToGlobal(pos));
}

void LimitToColumn(QLineEdit *field, KdDatabase &db, const QString &table, const QString &column, int formLimit)
{
    int width = 0;
    try {
        width = KdTextWidths::Of(db, table, column);
    } catch (const KdError &) {
        // the check before writing still holds
    }
    // Worked cases: column 50 and form 30 give 30; an unknown column width (0) with form 20 gives
    // 20; column 40 with no form limit gives 40; both 0 leave the field's limit as it was.
    if (formLimit > 0)
        width = width > 0 ? qMin(width, formLimit) : formLimit;
    if (width > 0)
        field->setMaxLength(width);
}
