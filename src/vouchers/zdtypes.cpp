#include "zdtypes.h"

#include "common/enginecontext.h"
#include "common/sessioncontext.h"
#include "common/subjectcodes.h"
#include "common/vouchkinds.h"

#include <stdexcept>

clsZD &clsZDList::Add(const clsZD &request)
{
    // Keys are Count + 1: after a Remove other than the last one that key
    // may be taken, which would silently overwrite a request.
    const long key = Count() + 1;
    if (m_items.count(key))
        throw std::logic_error("clsZDList: key already used");
    return m_items[key] = request;
}

clsZD &clsZDList::item(long key) { return m_items.at(key); }
const clsZD &clsZDList::item(long key) const { return m_items.at(key); }
void clsZDList::Remove(long key) { m_items.erase(key); }

clsFL &clsFLList::AddFL(const clsFL &line)
{
    const long key = Count() + 1;
    if (m_items.count(key))
        throw std::logic_error("clsFLList: key already used");
    return m_items[key] = line;
}

clsFL &clsFLList::item(long key) { return m_items.at(key); }
const clsFL &clsFLList::item(long key) const { return m_items.at(key); }
void clsFLList::Remove(long key) { m_items.erase(key); }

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
    flags.bvalueedit = !control;
    flags.ccodecontrol = control ? side : other;
}

void SetFLEditFlags(clsFL &line, const FLEditFlags &flags)
{
    static_cast<FLEditFlags &>(line) = flags;
    if (flags.ccodecontrol == CodeControl::Neither)
        line.bPCSedit = true;
}

QString GetValidCtrlCode(const EngineContext &ctx, const QString &code, const QString &flag)
{
    if (code.isEmpty())
        return {};
    if (ctx.values().bCtlStl)
        return code;
    const QString side = flag.isEmpty() ? ctx.values().cFlag : flag;
    const ZzSubject subject = GetKmObj(ctx, code);
    return !subject.cCode.isEmpty() && subject.cCtrlSys.compare(side, Qt::CaseInsensitive) == 0 ? code : QString();
}

clsFL NewLine(const clsZD &request, long inid)
{
    clsFL line;
    line.coutsign = request.cProcSign;
    line.coutno_id = request.cPH.toLong();
    line.inid = inid;
    line.cSign = request.cPzlb;
    line.cProcNo = request.cPH;
    line.cProcStyle = request.cProcStyle;
    line.cCancelNo = request.cCancelNo;
    return line;
}
