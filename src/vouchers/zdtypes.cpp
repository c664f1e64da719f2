/*
 * Keeps voucher requests and built lines in lists keyed 1 to Count, each new item taking Count +
 * 1, with a cursor on one line. It drops repeated requests, sets each line's edit flags by the
 * voucher kind of its code and the line's tag, and checks a control subject against the session's
 * side. It also seeds a line from its request and names a process style.
 */
#include "zdtypes.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/vouchkinds.h"

#include <QHash>
#include <QSet>
#include <stdexcept>

clsZD &clsZDList::Add(const clsZD &request)
{
    // Keys are Count + 1: after a Remove other than the last one that key
    // may be taken, which would silently overwrite a request.
    const long key = Count() + 1;
    if (m_items.count(key))
        throw std::logic_error("clsZDList: key already used");
    // Returns the stored copy, not `request`.
    return m_items[key] = request;
}

clsZD &clsZDList::item(long key) { return m_items.at(key); }
const clsZD &clsZDList::item(long key) const { return m_items.at(key); }
void clsZDList::Remove(long key) { m_items.erase(key); }

// Keeps the first request of each style and cancel number pair, compared case-insensitively. The
// tab keeps "A"+"BC" apart from "AB"+"C". The loop reads keys 1 to Count by `at`, so a gap left by
// a Remove throws.
void DropRepeatedRequests(clsZDList &requests)
{
    QSet<QString> seen;
    clsZDList kept;
    for (long i = 1; i <= requests.Count(); ++i) {
        const clsZD &request = requests.item(i);
        const QString key = request.cProcStyle.toUpper() + QLatin1Char('\t') + request.cCancelNo.toUpper();
        if (!seen.contains(key)) {
            seen.insert(key);
            kept.Add(request);
        }
    }
    // The list is replaced, and its keys renumbered from 1, only when something was dropped.
    if (kept.Count() < requests.Count())
        requests = std::move(kept);
}

clsFL &clsFLList::AddFL(const clsFL &line)
{
    const long key = Count() + 1;
    if (m_items.count(key))
        throw std::logic_error("clsFLList: key already used");
    return m_items[key] = line;
}

clsFL &clsFLList::item(long key) { return m_items.at(key); }
const clsFL &clsFLList::item(long key) const { return m_items.at(key); }
// Removing the current line clears the cursor, so CFL returns nullptr after it.
void clsFLList::Remove(long key)
{
    m_items.erase(key);
    if (key == m_currentKey)
        m_currentKey = 0;
}

clsFL *clsFLList::CFL()
{
    const auto it = m_items.find(m_currentKey);
    return it == m_items.end() ? nullptr : &it->second;
}

// An unknown key leaves no current line; keys from AddFL start at 1, so 0 never names one.
void clsFLList::SetCFL(long key)
{
    m_currentKey = m_items.count(key) ? key : 0;
}

void GetFLEditFlags(const EngineContext &ctx, const QString &code, const QString &tag, FLEditFlags &flags)
{
    const QString side = ctx.values().cFlag;
    flags.bvouchedit = true;
    flags.bvouchAddordele = true;
    flags.bvouchmoneyhold = false;
    flags.bPCSedit = false;
    flags.bDeptedit = true;
    flags.bItemedit = true;
    flags.bCusSupInput = false;
    flags.bcodeedit = true;
    // Example: a Receivable line tagged "AR" sits on the control subject, so its value is locked
    // and its code control is the side; tagged otherwise, its control is "! side #".
    const bool ctrlTag = tag == QLatin1String("AR") || tag == QLatin1String("AP");
    bool control = false;   // the line sits on the side's control subject
    QString other = CodeControl::Neither;
    switch (GetVouchKind(code)) {
    case VouchKind::SaleInvoice:
    case VouchKind::PurInvoice:
        control = ctrlTag;
        break;
    case VouchKind::Receivable:
    case VouchKind::Payable:
        control = ctrlTag;
        other = QStringLiteral("! ") + side + QStringLiteral(" #");
        break;
    case VouchKind::Receipt:
    case VouchKind::Payment:
        control = tag == QLatin1String("KZ") || tag.isEmpty();
        break;
    default:
        control = tag != QLatin1String("KZ");
        break;
    }
    // The defaults above are always set; only these two depend on the kind and tag.
    flags.bvalueedit = !control;
    flags.ccodecontrol = control ? side : other;
}

void SetFLEditFlags(clsFL &line, const FLEditFlags &flags)
{
    // Overwrites every flag field of the line, then forces PCS editing on when no code control
    // applies.
    static_cast<FLEditFlags &>(line) = flags;
    if (flags.ccodecontrol == CodeControl::Neither)
        line.bPCSedit = true;
}

QString GetValidCtrlCode(const EngineContext &ctx, const QString &code, const QString &flag)
{
    if (code.isEmpty())
        return {};
    // With bCtlStl set any non-empty code passes unchecked.
    if (ctx.values().bCtlStl)
        return code;
    const QString side = flag.isEmpty() ? ctx.values().cFlag : flag;
    const ZzSubject subject = GetKmObj(ctx, code);
    // An unknown subject has an empty code and is rejected, as is one controlled by another side.
    return !subject.cCode.isEmpty() && subject.cCtrlSys.compare(side, Qt::CaseInsensitive) == 0 ? code : QString();
}

clsFL NewLine(const clsZD &request, long inid)
{
    clsFL line;
    line.coutsign = request.cProcSign;
    // A non-numeric process number gives 0.
    line.coutno_id = request.cPH.toLong();
    line.inid = inid;
    line.cSign = request.cPzlb;
    line.cProcNo = request.cPH;
    line.cProcStyle = request.cProcStyle;
    line.cCancelNo = request.cCancelNo;
    return line;
}

QString GetProcStyleName(const QString &code)
{
    static const QHash<QString, QString> names{
        {"25", "采购发票"},   {"26", "专用发票"},   {"27", "普通发票"},   {"28", "销售调拨单"},
        {"29", "销售日报"},   {"48", "收款单"},     {"49", "付款单"},     {"50", "银行承兑汇票"},
        {"51", "商业承兑汇票"}, {"9A", "票据结算"}, {"9B", "票据计息"},   {"9C", "票据转出"},
        {"9D", "票据贴现"},   {"9E", "票据背书"},   {"9F", "计提坏账"},   {"9G", "坏账发生"},
        {"9H", "坏账收回"},   {"9I", "应收冲应付"}, {"9J", "应付冲应收"}, {"9K", "预收冲应收"},
        {"9L", "预付冲应付"}, {"9M", "汇兑损益"},   {"9N", "红票对冲"},   {"9O", "现金折扣"},
        {"9P", "核销"},       {"P0", "其他应付单"}, {"R0", "其他应收单"},
    };
    // An unknown style returns its own code as the name.
    return names.value(code, code);
}
