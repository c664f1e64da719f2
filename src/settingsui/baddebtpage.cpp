/*
 * Edits the bad-debt parameters: a rate, an opening balance, a provision subject and a counter
 * subject, plus a grid of bands run by an IntervalPage. The page loads lazily on its first show
 * and keeps the loaded parameters in m_shown. Their method decides whether the rate fields or the
 * band grid appear. Subjects are checked as their edits are left, and confirm hands all four texts
 * and the band count to BadDebt::Confirm together with m_shown. The verdict then picks which edit,
 * if any, to clear and focus.
 */
#include "settingsui/baddebtpage.h"

#include "commonui/msgbox.h"
#include "commonui/sessionengine.h"
#include "commonui/subjectpick.h"
#include "kit/kderror.h"
#include "platform/controls/controlunits.h"
#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "settings/baddebtparams.h"
#include "settingsui/intervalpage.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

BadDebtPage::BadDebtPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frame2"));
    // Index i is fixed for the whole page: 0 rate, 1 opening balance, 2 provision subject, 3
    // counter subject. Confirm and the verdict mapping rely on this order.
    const char *captions[4] = {"提取比率", "坏账准备期初余额", "坏账准备科目", "对方科目"};
    auto *fields = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        // Edits 0 and 1 take amounts; edits 2 and 3 take subject codes and get a pick button and a
        // check on leaving.
        auto *edit = new KdEdit(i >= 2 ? KdEdit::CodeField : KdEdit::AmountField, this);
        edit->setObjectName(QStringLiteral("Edit2(%1)").arg(i));
        edit->setMaximumWidth(180);
        edit->SetEnterMovesNext(true);
        m_edits[i] = edit;
        auto *label = new QLabel(QString::fromUtf8(captions[i]), this);
        label->setBuddy(edit);
        fields->addWidget(label, i, 0);
        fields->addWidget(edit, i, 1);
        if (i == 0) {
            Label9 = label;
            Label9->setObjectName(QStringLiteral("Label9"));
            Label25 = new QLabel(QStringLiteral("%"), this);
            Label25->setObjectName(QStringLiteral("Label25"));
            fields->addWidget(Label25, 0, 2);
        }
        if (i >= 2) {
            connect(edit, &KdEdit::Validate, this, [this, edit](bool &cancel) { subjectLeft(edit, cancel); });
            connect(edit, &KdEdit::ButtonClick, this, [this, edit] { pickSubject(edit); });
        }
    }
    // Only the opening balance is set to two decimals; the rate keeps the edit's default.
    m_edits[1]->SetDecimals(2);
    Command3 = new QPushButton(QStringLiteral("确认"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setAutoDefault(false);
    connect(Command3, &QPushButton::clicked, this, &BadDebtPage::confirm);
    fields->addWidget(Command3, 4, 1, Qt::AlignLeft);
    fields->setColumnStretch(3, 1);

    SuperGrid6 = new SuperGrid(this);
    SuperGrid6->setObjectName(QStringLiteral("SuperGrid6"));
    m_bands = new IntervalPage(IntervalKind::BadDebt, SuperGrid6, this);
    // The band page's add/delete state is forwarded only while the method shows bands, so the rate
    // layout never enables those commands.
    connect(m_bands, &IntervalPage::addDeleteEnabled, this, [this](bool enabled) {
        if (bandsShown())
            emit addDeleteEnabled(enabled);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(SuperGrid6, 1);
    layout->addStretch();
    setTabOrder(m_edits[0], m_edits[1]);
    setTabOrder(m_edits[1], m_edits[2]);
    setTabOrder(m_edits[2], m_edits[3]);
    setTabOrder(m_edits[3], Command3);
    setTabOrder(Command3, SuperGrid6);
}

// Passing false makes the next show reload both this page and the band grid.
void BadDebtPage::setLoaded(bool loaded)
{
    m_loaded = loaded;
    m_bands->setLoaded(loaded);
}

bool BadDebtPage::bandsShown() const
{
    return BadDebt::ShowsBands(m_shown.method);
}

void BadDebtPage::show()
{
    if (!m_loaded)
        load();
    // This is emitted on every show, after any load, so the commands follow the method and
    // read-only state just read.
    emit addDeleteEnabled(bandsShown() && !SuperGrid6->ReadOnly());
}

void BadDebtPage::load()
{
    BadDebtParams params;
    try {
        params = BadDebt::Load(SessionEngineContext());
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
        // m_loaded stays false, so the next show tries to load again.
        return;
    }
    m_shown = params;
    // The method selects one layout: either the rate edit with its two labels, or the band grid,
    // never both.
    const bool rate = !BadDebt::ShowsBands(m_shown.method);
    for (QWidget *w : {static_cast<QWidget *>(m_edits[0]), static_cast<QWidget *>(Label9), static_cast<QWidget *>(Label25)})
        w->setVisible(rate);
    SuperGrid6->setVisible(BadDebt::ShowsBands(m_shown.method));
    // A non-empty reason is shown first; it then locks all four edits, disables confirm and makes
    // the bands read-only.
    const bool readOnly = !params.readOnlyReason.isEmpty();
    if (readOnly)
        ShowMsg(params.readOnlyReason, MsgStyle::Warning);
    for (KdEdit *edit : m_edits)
        edit->SetLocked(readOnly);
    Command3->setEnabled(!readOnly);
    m_bands->setReadOnly(readOnly);
    m_edits[0]->setText(params.rate);
    m_edits[1]->setText(params.opening);
    m_edits[2]->setText(params.provisionCode);
    m_edits[3]->setText(params.counterCode);
    if (BadDebt::ShowsBands(m_shown.method)) {
        // The forced reload makes the bands follow the parameters just read rather than an earlier
        // load.
        m_bands->setLoaded(false);
        m_bands->show();
    }
    m_loaded = true;
}

void BadDebtPage::subjectLeft(KdEdit *edit, bool &cancel)
{
    QString code;
    QString refusal;
    try {
        refusal = BadDebt::CheckSubjectField(SessionEngineContext(), edit->text(), &code);
    } catch (const KdError &e) {
        refusal = e.description();
    }
    if (refusal.isEmpty())
        return;
    ShowMsg(refusal, MsgStyle::Warning);
    // A refused subject is cleared and cancel is set, so the refused text does not stay in the
    // field.
    edit->clear();
    cancel = true;
}

void BadDebtPage::pickSubject(KdEdit *edit)
{
    // An empty pick leaves the typed text as it was; focus returns to the edit either way.
    const QString code = PickSubject(this, edit->text());
    if (!code.isEmpty())
        edit->setText(code);
    edit->setFocus();
}

void BadDebtPage::confirm()
{
    // The band count passed is the grid's row count less one, so 4 rows give 3. m_shown, the
    // parameters as loaded, goes to Confirm alongside the input.
    BadDebtInput input{m_edits[0]->text(), m_edits[1]->text(), m_edits[2]->text(), m_edits[3]->text(),
                       SuperGrid6->Rows() - 1};
    EngineContext ctx = SessionEngineContext();
    BadDebtVerdict v;
    try {
        v = BadDebt::Confirm(ctx, input, m_shown);
    } catch (const KdError &e) {
        ShowMsg(QStringLiteral("坏账参数保存失败：") + e.description(), MsgStyle::Warning);
        return;
    }
    // The question icon with OK alone; a success is information.
    ShowMsg(v.message, v.question ? 32 : v.saved ? MsgStyle::Information : MsgStyle::Warning);
    // The verdict's field maps to an edit index. For example, CounterSubject gives 3, which is
    // cleared and focused; Rate gives 0, which is only focused; any other field gives -1, and
    // nothing happens.
    const int field = v.field == BadDebtVerdict::Rate               ? 0
                      : v.field == BadDebtVerdict::Opening          ? 1
                      : v.field == BadDebtVerdict::ProvisionSubject ? 2
                      : v.field == BadDebtVerdict::CounterSubject   ? 3
                                                                    : -1;
    if (field >= 2)
        m_edits[field]->clear();
    if (field >= 0)
        m_edits[field]->setFocus();
}

bool BadDebtPage::canLeave()
{
    // Without bands the page can always be left; with bands the band page decides.
    return !bandsShown() || m_bands->canLeave();
}
