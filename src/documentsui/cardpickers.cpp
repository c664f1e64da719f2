/*
 * Lets an inventory reference fill a line cell. The first chosen code goes straight back in text.
 * Any further codes are written to the following lines by a queued call, which adds lines, runs
 * each code through the check and writes those it lets through.
 */
#include "documentsui/cardpickers.h"

#include "commonui/selectref.h"
#include "kit/kdrecordset.h"
#include "platform/controls/voucher.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace {
constexpr int InventoryRef = 2;
}

void PickInventories(Voucher &control, int index, QString &text, int line, const CellCheckFn &check)
{
    KdRecordsetPtr rows;
    const bool lastLine = control.RowCount() <= line;
    SelectRefEx(InventoryRef, text, QString(), {}, lastLine ? 1 : 0, &rows, true);
    if (!rows || rows->IsEmpty())
        return;
    rows->MoveFirst();
    const QString first = rows->Text(QStringLiteral("cInvCode"));
    QStringList further;
    for (rows->MoveNext(); !rows->IsEOF(); rows->MoveNext())
        further << rows->Text(QStringLiteral("cInvCode"));
    text = first;
    if (further.isEmpty())
        return;
    QPointer<Voucher> guard(&control);
    QTimer::singleShot(0, &control, [guard, index, line, further, check] {
        if (!guard)
            return;
        Voucher &c = *guard;
        const QString key = c.ItemDefs(index).key;
        for (int i = 0; i < further.size(); ++i) {
            const int target = line + 1 + i;
            while (c.RowCount() < target)
                c.AddLine();
            QString code = further[i];
            int result = 2;
            check(index, code, result, target);
            if (result != 0)
                c.SetItemValue(key, target, code);
        }
    });
}
