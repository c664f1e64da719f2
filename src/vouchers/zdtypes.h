#pragma once

#include "kit/money.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <array>
#include <map>

struct EngineContext;

// One voucher-making request: a booked operation, the voucher group it
// goes into, its voucher word, category and date.
struct clsZD
{
    QString cPH;            // voucher group; lines of one group share vouchers
    QString cPzlb;          // voucher word
    QString cProcSign;      // voucher-making category ("AP", "HX", ...)
    QString cProcStyle;     // processing code or document type
    QString cCancelNo;      // process number
    QString cDwCode;        // counterparty; not read by voucher making
    QDate dBillDate;        // voucher date; the login date when empty
};

// Requests keyed 1..Count in the order they were added.
class clsZDList
{
public:
    clsZD &Add(const clsZD &request);
    clsZD &item(long key);
    const clsZD &item(long key) const;
    long Count() const { return long(m_items.size()); }
    void Remove(long key);

private:
    std::map<long, clsZD> m_items;
    long m_nextKey = 1;
};

// Keeps the first request of each operation (processing code and process
// number, without case) and drops its repeats, keys renumbered 1..Count:
// an operation requested twice would get one voucher of twice its amount.
void DropRepeatedRequests(clsZDList &requests);

// The edit permissions the voucher window applies to a line.
struct FLEditFlags
{
    bool bvouchedit = false;
    bool bvouchAddordele = false;
    bool bvouchmoneyhold = false;
    bool bvalueedit = false;
    bool bcodeedit = false;
    QString ccodecontrol;
    bool bPCSedit = false;
    bool bDeptedit = false;
    bool bItemedit = false;
    bool bCusSupInput = false;
};

// One voucher line as a builder makes it: a staging row plus its ties to
// the ledger and the source document.
struct clsFL : FLEditFlags
{
    QString coutsign;
    long coutno_id = 0;
    long inid = 0;
    QString cSign;
    QDate doutdate;
    QString coutbillsign;
    QString coutid;
    int idoc = 0;
    QString cDigest;
    QString cCode;
    Money md, mc, md_f, mc_f;
    double nfrat = 0;
    double nd_s = 0, nc_s = 0;
    QString cdept_id, cperson_id, ccus_id, csup_id, citem_id, cItem_Class, cName;
    QString csettle, cn_id;
    QDate dt_date;
    std::array<QVariant, 10> cDefine;
    QString cTableName, cFieldName, iBillno_id;
    QString cProcStyle, cCancelNo, cProcNo;
    long iLink = 0;
    bool bPrepay = false;
    bool bTaxFlag = false;
    QString cBlueID;

    bool isZero() const { return md.isZero() && mc.isZero() && md_f.isZero() && mc_f.isZero(); }
};

// The lines of one request, keyed 1..Count.
class clsFLList
{
public:
    clsFL &AddFL(const clsFL &line);
    clsFL &item(long key);
    const clsFL &item(long key) const;
    long Count() const { return long(m_items.size()); }
    void Remove(long key);
    // The current line: none until one is set, and none again once its
    // entry is removed.
    clsFL *CFL();
    void SetCFL(long key);

private:
    std::map<long, clsFL> m_items;
    long m_nextKey = 1;
    long m_currentKey = 0;
};

// The code-control strings of the voucher window.
namespace CodeControl {
inline const QString Neither = QStringLiteral("! AR AP #");
}

// A line's permissions from the kind of its code and its control tag
// ("AR"/"AP" or the side flag for the counterparty's control line, "KZ" or
// "" for the others).
void GetFLEditFlags(const EngineContext &ctx, const QString &code, const QString &tag, FLEditFlags &flags);
// Copies the permissions onto the line; "! AR AP #" also opens the
// person/customer/vendor fields.
void SetFLEditFlags(clsFL &line, const FLEditFlags &flags);
// The code when it is a control subject of the side (any code in simple
// mode); "" otherwise.
QString GetValidCtrlCode(const EngineContext &ctx, const QString &code, const QString &flag = {});

// A new line with the request's group, word, category and operation.
clsFL NewLine(const clsZD &request, long inid);

// The Chinese name of a document type or processing code of voucher lines
// and ledger rows ("9P" 核销); a code it does not know comes back as it is.
QString GetProcStyleName(const QString &code);
