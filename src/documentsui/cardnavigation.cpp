/*
 * Moves a document card among the documents its list would show. MoveVouch reruns the list query
 * with the open list's filter, narrowed to the card's type and direction. target picks the number
 * the move reaches, and ShowVouch reloads the card on that number.
 */
#include "documentsui/cardnavigation.h"

#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "documents/documentlookups.h"
#include "documents/vouchlistquery.h"
#include "documentsui/frmvouch.h"
#include "documentsui/frmvouchlr.h"
#include "kit/kderror.h"
#include "kit/vouchermodel.h"
#include "platform/controls/voucher.h"

bool CardNavigation::moveOf(const QString &key, Move *move)
{
    // The key order matches the Move enum, so index i converts straight to the move.
    static const char *const keys[] = {"FIRST", "PREVIOUS", "NEXT", "LAST"};
    for (int i = 0; i < 4; ++i) {
        if (key.compare(QLatin1String(keys[i]), Qt::CaseInsensitive) == 0) {
            *move = Move(i);
            return true;
        }
    }
    return false;
}

QString CardNavigation::target(const QStringList &numbers, const QString &shown, Move move)
{
    if (numbers.isEmpty())
        return {};
    switch (move) {
    case First:
        return numbers.first();
    case Last:
        return numbers.last();
    case Next:
    case Previous: {
        // With numbers [A, B, C] and B shown, Next gives C and Previous gives A. From C, Next
        // gives "" and nothing loads. An unlisted shown number comes back unchanged, which
        // ShowVouch then ignores.
        const qsizetype at = numbers.indexOf(shown);
        if (at < 0)
            return shown;
        const qsizetype to = at + (move == Next ? 1 : -1);
        return to < 0 || to >= numbers.size() ? QString() : numbers.at(to);
    }
    }
    return {};
}

void CardNavigation::MoveVouch(frmVouchLr &card, Move move)
{
    VouchListFilter filter;
    // Without an open list the default filter is used before the card's type and direction replace
    // its own.
    if (frmVouch *list = frmVouch::openList())
        filter = list->filter;
    filter.cVouchClass.clear();
    filter.cDigest.clear();
    filter.cVouchType = card.cTypeCode;
    filter.bDir = card.bDirection ? 1 : 0;
    QStringList numbers;
    try {
        const EngineContext ctx = SessionEngineContext();
        for (const VouchListRow &row : Ap_Proc_Vouch(ctx, filter))
            numbers << row.cVouchID;
    } catch (const KdError &error) {
        ShowMsg(error.description(), MsgStyle::Information);
        return;
    }
    const QString number = target(numbers, card.GetCardCode(), move);
    if (!number.isEmpty())
        ShowVouch(card, number);
}

void CardNavigation::ShowVouch(frmVouchLr &card, const QString &number)
{
    if (number.isEmpty() || number == card.GetCardCode())
        return;
    card.Voucher1->SetRedraw(false);
    card.cVouchNo = number;
    card.setWhere();
    const EngineContext ctx = SessionEngineContext();
    // Cards of the Other family are keyed by type code followed by number. The rest are keyed by
    // the auto id looked up from type and number.
    card.voucher().LoadByKey(card.family() == DocFamily::Other
                                 ? QVariant(card.cTypeCode + number)
                                 : QVariant(GetDjAutoID(ctx, card.cTypeCode, number)));
    card.loadDocument();
    card.Voucher1->SetRedraw(true);
}
