/*
 * Builds the query dialog for other payable or receivable documents: the shared fields from
 * buildCommonFields, plus payment terms, a digest and two check boxes. On confirm the fields are
 * checked and conditions() gathers them into a DocumentConditions. The dialog then hides and opens
 * the result list with a filter built from those conditions. The session's cFlag chooses the
 * receivable or payable wording and the side letter passed to the shared fields.
 */
#include "queriesui/frmfinddj.h"

#include "common/archivelookups.h"
#include "common/sessioncontext.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "queriesui/frmfindlist.h"
#include "queriesui/guarded.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString title()
{
    return gSession.cFlag == QLatin1String("AR") ? QStringLiteral("应收单查询") : QStringLiteral("应付单查询");
}

} // namespace

FrmFindDJ::FrmFindDJ(QWidget *parent) : QueryDialog(QStringLiteral("FrmFindDJ"), title(), parent)
{
    const bool ar = gSession.cFlag == QLatin1String("AR");
    // The returned point places the payment terms: x is the edit's column and y its row, with the
    // label one column to its left.
    const QPoint terms = buildCommonFields(m_f, QStringLiteral("2"), ar ? QStringLiteral("R") : QStringLiteral("P"),
                                           QStringLiteral("审 核 人"), OwnField::BesideCounterparty);
    addLabel(terms.y(), terms.x() - 1, QStringLiteral("付款条件"));
    EdtFK = addEdit(terms.y(), terms.x(), QStringLiteral("EdtFK"));
    addRefButton(EdtFK, QStringLiteral("CmdFK"), 13);
    addLabel(8, 0, QStringLiteral("摘    要"));
    txtDigest = addEdit(8, 1, QStringLiteral("txtDigest"), 3);
    // The digest reference returns an id, and the text stored for that id, not the id itself,
    // fills the edit; an empty pick leaves the edit unchanged.
    addButton(txtDigest, QStringLiteral("cmdZY"), [this] {
        const QString id = SelectRef(15);
        if (!id.isEmpty())
            txtDigest->setText(GetDigestText(SessionEngineContext(), id));
    });
    ChkShH = addCheck(9, 1, QStringLiteral("ChkShH"), QStringLiteral("已审核"));
    ChkJs = addCheck(9, 3, QStringLiteral("ChkJs"), QStringLiteral("已结算"));
    addOkCancel(QStringLiteral("ComdQR"), QStringLiteral("ComdQX"), QStringLiteral("确 认"), QStringLiteral("取 消"));
    connect(m_ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { ComdQR_Click(); }); });
    setEnterCycle({m_f.Combtype, m_f.CombExch, m_f.EdtDj1, m_f.EdtDj2, m_f.EdtJe1, m_f.EdtJe2, m_f.EdtYe1, m_f.EdtYe2,
                   m_f.EdtDate1, m_f.EdtDate2, m_f.EdtDW, EdtFK, m_f.EdtBM, m_f.EdtYWY, m_f.EdtCZY, m_f.EdtSHR,
                   ChkShH});
    // Tab also stops at the digest, which Enter passes over.
    setTabOrder(m_f.EdtSHR, txtDigest);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Collects the shared fields first, then this dialog's own fields, into one DocumentConditions for
// DocumentQueryFilter.
DocumentConditions FrmFindDJ::conditions() const
{
    DocumentConditions c;
    readCommonFields(m_f, c);
    c.audited = ChkShH->isChecked();
    c.settled = ChkJs->isChecked();
    c.cPayCode = EdtFK->text();
    c.cDigest = txtDigest->text();
    return c;
}

void FrmFindDJ::PickCheckMan()
{
    pickPerson(m_f.EdtSHR);
}

void FrmFindDJ::PickOperator()
{
    pickPerson(m_f.EdtCZY);
}

void FrmFindDJ::pickPerson(QComboBox *list)
{
    const QString code = SelectRef(10);
    if (!code.isEmpty())
        list->setCurrentText(code);   // a list entry only: the lists hold names of users
    list->setFocus();
}

bool FrmFindDJ::ComdQR_Click()
{
    // Disabled before the checks so a repeated click cannot start a second query.
    m_ok->setEnabled(false);
    EngineContext ctx = SessionEngineContext();
    // The checks run in order and stop at the first failure: shared fields, then payment terms,
    // then the start of query task 060102.
    if (!checkCommonFields(m_f)
        || !checkCode(EdtFK, [&](const QString &t) { return GetPayName(ctx, t, 1); }, QStringLiteral("付款条件非法！"))
        || !beginQueryTask(QStringLiteral("060102")))
        return false;
    const QueryFilter filter = DocumentQueryFilter(conditions());
    // Hidden while the result list is shown, and accepted only after ShowQuery returns.
    hide();
    FrmFindList::ShowQuery(1, title(), QueryViewName(QueryKind::Documents, ctx.isReceivables()), filter);
    accept();
    return true;
}
