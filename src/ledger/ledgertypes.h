#pragma once

// The in-memory ledger entry and the posting requests: plain data handed
// between the loader, the writers and the posting entries of one call.

#include "common/shownfigure.h"
#include "kit/money.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QVariant>
#include <stdexcept>
#include <memory>
#include <optional>

class KdError;

// A collection keyed 1..Count in insertion order. Add stores under
// Count + 1, so a Remove in the middle makes the next Add collide; the
// engine never removes.
template <typename T>
class KeyedList
{
public:
    T &Add(const T &item)
    {
        const long key = Count() + 1;
        if (m_items.contains(key))
            throw std::logic_error("duplicate key in keyed list");
        return *m_items.insert(key, std::make_shared<T>(item)).value();
    }
    T &item(long key) const
    {
        auto it = m_items.find(key);
        if (it == m_items.end())
            throw std::out_of_range("no item under this key");
        return *it.value();
    }
    long Count() const { return long(m_items.size()); }
    void Remove(long key) { m_items.remove(key); }

private:
    QMap<long, std::shared_ptr<T>> m_items;
};

// One line of a ledger entry: an invoice line.
struct clsBillInv
{
    QString cInvCode;
    long iInvID = 0;
    Money iAmount;
    Money iAmount_f;
    double iAmount_s = 0;
    Money iPrice;
    long iFlag = 0;
};
using clsBillInvList = KeyedList<clsBillInv>;

// One entry to be written: a document header, or one side of an operation.
struct clsBill
{
    int iPeriod = 0;
    QString cVouchType, cVouchID;
    QDate dVouchDate, dRegDate;
    QString cDigest;
    QString cDwCode, cDeptCode, cPerson;
    QString cexch_name;
    double iexchrate = 0;
    Money iAmount, iAmount_f;
    double iAmount_s = 0;
    bool bd_c = false;          // true: debit columns
    QString cFlag;
    QString cOrderNo, cPayCode, cSSCode;
    QString cProcStyle, cCancelNo;
    bool bPrepay = false;
    int iFlag = 0;
    QString cCovouchType, cCoVouchID;   // empty: the entry's own document
    QString cSign;
    QVariant cItem_Class, cItemCode;
    QVariant cDefine[10];               // cDefine1..cDefine10
    // Read along with the document so that posting it costs no extra round
    // trips: the type class of cLoadedType (used only while cVouchType is
    // still that type) and the purchase voucher link (unset: not read).
    QString cLoadedType, cLoadedTypeClass;
    std::optional<QVariant> cClue;
    // Shared on purpose: a copied entry books the same lines.
    std::shared_ptr<clsBillInvList> InvList = std::make_shared<clsBillInvList>();
};
using clsBillList = KeyedList<clsBill>;

// One ledger row built field by field.
struct ClsDetail
{
    int iPeriod = 0;
    QString cVouchType, cVouchSType, cVouchID;
    QDate dVouchDate, dRegDate;
    QString cDigest;
    QString cDwCode, cDeptCode, cPerson;
    QString cInvCode;
    QString cCode;
    QString cItem_Class, cItemCode;
    QString cexch_name;
    double iexchrate = 0;
    Money iPrice;
    bool bPrepay = false;
    QString cPZid;
    Money iDAmount, iDAmount_f;
    double iDAmount_s = 0;
    Money iCAmount, iCAmount_f;
    double iCAmount_s = 0;
    QString cFlag;
    long iBVid = 0;
    QString cOrderNo, cPayCode, cSSCode;
    QString cProcStyle, cCancelNo;
    QString cCovouchType, cCoVouchID;
    QString cSign;
    int ino_id = 0;
    int iFlag = 0;
    int isignseq = 0;
    QVariant cDefine[10];
};
using ClsDetailList = KeyedList<ClsDetail>;

// One document or document line taken into an operation, with its amount.
struct clsDJ
{
    clsDJ() = default;
    explicit clsDJ(const QString &sessionFlag) : cFlag(sessionFlag) {}
    // A whole document of the side.
    clsDJ(const QString &sessionFlag, const QString &type, const QString &id)
        : cVouchType(type), cVouchID(id), cFlag(sessionFlag) {}
    QString cVouchType, cVouchID;
    QString cInvCode;               // a line; empty for the whole document
    Money iAmount, iAmount_f;       // 0: the whole document
    QString cexch_name;
    QString cDwCode;
    long iInvID = 0;
    QString cFlag;                  // "" is taken as the session's side
};
using clsDJList = KeyedList<clsDJ>;

// A transfer or offset ("9I", "9J", "9K", "9L").
struct clsZZ
{
    clsDJList CDJlist1, CDJlist2, CJSDList;
    bool bPre = false;
    QString cCustCode, cVendCode, cDeptCode, cPerson;
    QString cexch_name;
    double iexchrate = 0;
    QDate dDate;
};

// One document whose open balance a merge moves to another counterparty.
struct ClsNewDJ
{
    QString cVouchType, cVouchID, cInvCode;
    long iBVid = 0;
    QString cDwCode, cexch_name;
    double iexchrate = 1;
    Money iAmount_f, iAmount;
    double iAmount_s = 0;
    QDate dRegDate, dVouchDate;
    bool bStartFlag = false;
    QVariant cDefine[10];
    QString cDeptCode, cDigest, cFlag, cOrderNo, cPayCode, cPerson, cSign;
    int iFlag = 0, iPeriod = 0;
    Money iPrice, iTaxAmount, iTaxAmount_f;
};
using clsNewDJList = KeyedList<ClsNewDJ>;

// A red-blue offset ("9N").
struct clsHpdc
{
    clsDJList CRedVouch, CBlueVouchs;
    QDate dDate;
    double iexchrate = 0;
};

// One document or line revalued for exchange gain or loss ("9M").
struct clsHdsy
{
    QString cVouchType, cVouchID, cInvCode;
    long iInvID = 0;
    QString cDwCode, cexch_name;
    QDate dDate;
    Money iRAmount_f, iRAmount;
    double iexchrate = 0;
    Money iAdjRAmount, iDiffAmount;
    QVariant cDefine[10];
    // The open balance (local, foreign) the difference was worked out on,
    // as the trial showed it.
    ShownFigure shownBalance, shownBalance_f;
};
using clsHdsyList = KeyedList<clsHdsy>;

// A bad-debt occurrence ("9G").
struct clsHzfs
{
    clsDJList CDJs;
    QString cCustCode, cDeptCode, cPerson, cexch_name;
    double iexchrate = 0;
    QDate dDate;
};

// A bad-debt recovery ("9H").
struct clsHzsh
{
    clsDJ CJsd;
    QString cCustCode, cDeptCode, cPerson, cexch_name;
    double iexchrate = 0;
    Money iAmount, iAmount_f;
    QDate dDate;
};

// One balance change asked of UpdateRemain.
struct RemainRequest
{
    QString cVouchType, cVouchID;
    QString cInvCode;               // line code, or a marker of receipts: "UnHx", "UnHxYs", "HXYS"
    Money iAmount, iAmount_f;       // 0: settle in full
    bool bPrepay = false;
    bool bCancel = false;
    QString cDwCode;
    long iInvID = 0;
    double iAmount_s = 0;           // Ap_Vouch: the quantity given back; 0 moves it with the amount
    QString cFlag;                  // "" is the session's side
    // A write-off's whole invoice: the rate a line taken whole is settled
    // at (0: at its own local amount), and the in-stock date a line without
    // one gets (invalid: the login date; bKeepInDate: none is set).
    double iexchrate = 0;
    QDate dInDate;
    bool bKeepInDate = false;
};
