#pragma once

// The transfer of open items from one counterparty to another ("BZ"): the
// transferring party's documents listed with their direction and sign,
// amounts checked per line and per document, and the move booked through
// PostMerge.

#include "ledger/transferposting.h"
#include "transfers/prepayoffset.h"

#include <QDate>
#include <QString>
#include <QVector>

struct EngineContext;

namespace MergeOffset {

using PrepayOffset::OpenDoc;

struct Search
{
    QString dwCode, currency, deptCode, person;
    QDate date;
    bool goods = true, others = true, prepayments = false;
};

// One listed line: amounts and balance signed as shown ("借" or "贷"; a
// negative line is shown red).
struct Line
{
    OpenDoc doc;
    bool debit = false;
};

// The party's open items of the chosen kinds; false kinds all: none.
QVector<Line> Lines(EngineContext &ctx, const Search &search);

// The check of one typed amount against its line's balance: "" when it
// passes, else its refusal (an amount below a cent is refused too).
QString CheckAmount(Money amount, Money balance);

// The lines of one document (consecutive, same type and number) must move
// towards its net balance without passing it, unless every line moves in
// full: false for the first document that does not.
bool DocumentsConsistent(const QVector<Line> &lines, const QVector<Money> &amounts);

struct Merge
{
    QString fromCode, toCode;
    QString currency;
    double rate = 0;            // 0: none typed
    QDate date;
    QVector<Line> lines;
    QVector<Money> amounts;     // per line, signed as shown; 0 takes no part
};

// The transfer date's checks, a date after the login date in the
// transfer's own words ("转账日期应小于等于本会计日"); "" when it passes.
QString CheckDate(const EngineContext &ctx, const QDate &date);

// The checks of OK in order, the date included (it may have changed since
// the search), the target looked up in the archive and a foreign
// currency's rate by IsUsableRate: the first refusal, "" when the merge
// may be booked.
QString Check(EngineContext &ctx, const Merge &merge);

struct Result
{
    QString cancelNo;
    QString error;
};
Result Post(EngineContext &ctx, const Merge &merge);

namespace Text {
inline const QString Illegal = QStringLiteral("并账金额非法！");
inline const QString OverBalance = QStringLiteral("并账金额不能大于余额！");
inline const QString Inconsistent = QStringLiteral("并账金额错误，请重新输入。");
inline const QString NothingChosen = QStringLiteral("请您选择要并账的单据");
inline const QString NoTarget = QStringLiteral("请您选择输入转入户");
inline const QString &SameParty = TransferText::SameTarget;
inline const QString &UnknownTarget = TransferText::UnknownTarget;
inline const QString BadRate = QStringLiteral("请输入合法汇率！");
inline const QString NoKind = QStringLiteral("至少选择一种并账类型");
}

} // namespace MergeOffset
