#pragma once

// The prepayment offset of one counterparty in one currency: its
// prepayments (payments "49" on the payables side, receipts "48" on the
// receivables side; the other type in the reverse direction) against its
// open payables (receivables), amounts picked by hand, booked as one
// transfer "9L" ("9K" on the receivables side).

#include "kit/money.h"
#include "ledger/openitems.h"

#include <QDate>
#include <QString>
#include <QVector>

struct EngineContext;

namespace PrepayOffset {

// The processing code of the side: "9L" payables, "9K" receivables.
QString ProcStyle(const EngineContext &ctx);
// The settlement type of the prepayment side for the direction.
QString PrepayType(const EngineContext &ctx, bool normalDir);

// What a search asks: the counterparty's code, ranges of department and
// person codes (an empty bound is open), the currency and the offset date
// (documents dated after it are left out).
struct Search
{
    QString dwCode;
    QString deptFrom, deptTo, personFrom, personTo;
    QString currency;
    QDate date;
    bool normalDir = true;      // false: reverse settlements against red documents
};

// One open document (or document line, when write-off goes by product).
struct OpenDoc
{
    QString type, typeName, id;
    QDate date, expire;
    QString ssName, digest;
    long lineId = 0;
    QString invCode, invName;
    Money amount_f, balance_f;
};

// The open items of a counterparty on `side` (per document line when
// `byLine`) under the search's bounds, plus one condition on the open-item
// columns (alias o) with its parameters; `order` names output columns. The
// search's direction is left to the caller.
QVector<OpenDoc> ReadItems(EngineContext &ctx, const QString &side, bool byLine, OpenItems::Kind kind,
                           const Search &search, const QString &extra, const QVariantList &extraParams,
                           const QString &order);

// The counterparty's prepayments of the direction, oldest first.
QVector<OpenDoc> Prepayments(EngineContext &ctx, const Search &search);
// Its open invoices and payable documents of the direction's sign ('Z' or
// 'F'), earliest due first.
QVector<OpenDoc> Payables(EngineContext &ctx, const Search &search);

// A picked document and the amount to offset on it (positive).
struct Pick
{
    OpenDoc doc;
    Money amount;
};

// What the window confirms: the two grids as they were filled (their
// counterparty texts, currencies and directions), the rate, the date and
// the picks.
struct Offset
{
    QString dwCode;
    QString prepayDwText, payDwText;
    QString prepayCurrency, payCurrency;
    bool prepayNormalDir = true, payNormalDir = true;
    bool rateGiven = false;
    double rate = 0;
    QDate date;
    QVector<Pick> prepayments, payables;
};

// The checks of OK in their order, the offset date's checks first: a date
// changed after the searches must not book into a closed month, before the
// start month or outside the year. The picks' documents are read again
// before their amounts are checked: each must be the counterparty's open
// document of its grid, named once, its amount at least a cent and above 0
// (below 0 only on a line whose balance is). The message of the first
// refusal, "" when the offset may be booked.
QString Check(EngineContext &ctx, const Offset &offset);

struct Result
{
    QString cancelNo;           // "" when nothing was booked
    bool voucherNeeded = false;
    QString error;              // why nothing was booked; "" on success
};

// Checks, then books the offset through PostTransfer. Local amounts are
// converted per item; in a foreign currency the first item of a side takes
// what rounding left between the items and the side's total.
Result Post(EngineContext &ctx, const Offset &offset);

// The red lines of one document when write-off goes by product: the
// amounts on its lines with a positive balance (S) are netted by its lines
// with a negative balance, in order: each takes its balance while S covers
// it, else −S, S falling by what it took; lines after S is used up are
// emptied (0). `amounts` holds the amounts of the document's lines in grid
// order, `balances` their balances; the red lines' amounts are rewritten.
void NetRedLines(const QVector<Money> &balances, QVector<Money> &amounts);

// Texts by side ("AP" first, "AR" second).
namespace Text {
QString NoPrepayments(const EngineContext &ctx);   // 未找到符合要求的预付款
QString NotOpen(const EngineContext &ctx);         // 单据%1%2不是该供应商的未结单据…
QString NotPositive();                              // 转账金额应大于0
QString OverBalance();                              // 转账金额应小于余额
QString Success();
QString Failure();
}

} // namespace PrepayOffset
