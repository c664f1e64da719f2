#pragma once

#include "kit/money.h"
#include "reports/reportservices.h"

#include <QString>
#include <QStringList>

struct EngineContext;

// A range of the subject ledgers: subjects (kind 1) or the items of one
// item class (kind 4). Codes are bound as values, never spliced.
struct SubjRange
{
    QString itemClass;      // item range: the class of the items; "" for a subject range
    QString table;          // archive whose column the codes are of ("code" for subjects)
    QString column;
    QStringList codes;
    bool isEmpty() const { return codes.isEmpty(); }
};

// What the subject ledger condition dialog hands to a subject ledger window.
struct SubjQuery
{
    int icx = 0;                        // table kind 0-8
    QString FLTable, FLCode, FLName;    // grouping object: archive, code and name columns
    QString MXTable, MXCode, MXName;    // detail object
    QString StrFLXM, StrCXXM, StrMXXM;  // ledger columns of grouping, query and detail object
    QString strcode;                    // extra condition on the subjects, "" for none
    QString StrYyy;                     // query object typed in the dialog
    int IntMonth1 = 1;
    int IntMonth2 = 12;
    QString StrYE1, StrYE2;             // closing-balance bounds, "" for none
    int IntDir = 0;                     // 0 any, 1 debit balances, 2 credit balances
    int IntInclude = 0;                 // 1 unposted vouchers, + 2 the credit line
    SubjRange StrIn;
    bool bJeYe = false;                 // multi-column: amount analysis
};

// The extra subject conditions the dialog may hand over.
inline const QString kSubjDeptCondition = QStringLiteral(" and code.bdept<>0 ");
inline const QString kSubjItemCondition = QStringLiteral("and code.bitem<>0");

// One balance row: opening, period, year and closing triples. Local amounts
// are kept without sign beside their direction; quantities and foreign
// amounts read in the direction of the local balance.
struct SubjBalanceRec
{
    QString cbegind_c = QStringLiteral("平");
    double nbb_s = 0;
    Money mbb_f, mbb;
    double ndd_s = 0;
    Money mdd_f, mdd;
    double ncc_s = 0;
    Money mcc_f, mcc;
    double Sumd_s = 0;
    Money Sumd_f, Sumd;
    double Sumc_s = 0;
    Money Sumc_f, Sumc;
    QString cendd_c = QStringLiteral("平");
    double mend_s = 0;
    Money mend_f, Mend;
};

void ClearSubjBalanceRec(SubjBalanceRec &rec);

// "借" above 0, "贷" below 0 (the amount is made positive and `negated`
// set), "平" at 0; "Dr", "Cr", "-" outside the Chinese language.
QString BalanceDirection(Money &amount, bool &negated, const QString &language = QStringLiteral("CN"));

// The direction of a signed balance seen from a side: on "AR" (also an
// empty side) a positive balance is "借", on any other side "贷".
QString SideDirection(Money value, const QString &side = QString());

// Columns of a subject balance grid row.
namespace SubjBalanceCol {
enum { Code1 = 0, Name1 = 1, Code2 = 2, Name2 = 3, Values = 4, OpenDir = 4, OpenLocal = 7, Debit = 10,
       Credit = 13, CloseDir = 20, CloseQty = 21, CloseFor = 22, CloseLocal = 23, CreditLine = 24 };
}

namespace SubjBalance {

// The grid's values of a row, tab-separated: twenty cells.
QString SubjBalanceRowText(const EngineContext &ctx, const SubjBalanceRec &rec);
// The same for a group record with signed opening and closing amounts.
QString SubjSubtotalRowText(const EngineContext &ctx, const SubjBalanceRec &signedRec);

// The grouped statement over the ledger; `queryCode` and `subjectCode` are
// the codes chosen in the window ("" for all). KdError for a dimension or
// table that is not one of the ledger's.
QString Sql(const EngineContext &ctx, const SubjQuery &q, const QString &queryCode, const QString &subjectCode,
            QVariantList &params);

// Fills the rows of the subject balance table into the sink: detail rows
// (with `bMX`), a row per grouping object ("小计：" with `bMX`) and the
// "合计：" row. The rows are staged in a work table of the session, where
// the closing range and direction are applied and the total worked out
// again. A database error takes back the rows and is left in the
// context's messages: false then.
bool FillSubjBalance(EngineContext &ctx, const SubjQuery &q, const QString &queryCode, const QString &subjectCode,
                     bool bMX, ReportSink &sink);

// The work table's name of the session and side.
QString WorkTableName(const EngineContext &ctx);

} // namespace SubjBalance
