/*
 * Offsets prepayments against payables (advance receipts against receivables on the receivables
 * side, as bySide picks) in two tab pages. Each page has counterparty, department and person
 * ranges, a currency and rate, and a grid. Finding fills a page's grid and keeps the read
 * documents in m_prepayDocs or m_payDocs in row order. Offset cells are checked as typed, totalled
 * into the grid's last row, and read back by ok(), which checks and posts one Offset and then
 * empties both grids. automatic() instead runs AutoPrepay over every matching counterparty. m_lock
 * holds the counterparty from a search until done() or an automatic run, and m_task ends exactly
 * once, in done() or the destructor.
 */
#include "transfersui/frmyscys.h"

#include "common/archivelookups.h"
#include "common/currency.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/vouchlocks.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/resultdialogs.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "commonui/uihelpers.h"
#include "kit/kderror.h"
#include "platform/controls/kdcalendar.h"
#include "platform/controls/kdgrid.h"
#include "platform/controls/supergrid.h"
#include "platform/modalseam.h"
#include "transfers/processdate.h"
#include "transfersui/offsetframe.h"
#include "vouchersui/makevoucherui.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PrepayOffset;
using namespace OffsetFrame;

// m_task is the session's cFlag followed by a fixed task suffix; both done() and the destructor
// test it for emptiness before ending it.
frmYscys::frmYscys(QWidget *parent)
    : QDialog(parent), m_lock(counterpartyLockType(), MsgStyle::Warning), m_task(gSession.cFlag + QLatin1String("050501"))
{
    setObjectName(QStringLiteral("frmYscys"));
    setWindowTitle(bySide("预付冲应付", "预收冲应收"));

    const auto edit = [this](const QString &name, int width = 130) { return newField(this, name, this, width); };
    // Each lookup button is registered in m_buttons under its field, which lets the event filter
    // reach it; a click runs pressButton for that field.
    const auto refButton = [this](QLineEdit *field, const QString &name) {
        return newRefButton(this, field, name, m_buttons, [this, field] { pressButton(field); });
    };
    const auto button = [this](const QString &name, const QString &text) { return newButton(this, name, text); };

    // Date and total above the pages.
    Edit1 = edit(QStringLiteral("Edit1"), 110);
    Edit1->setFixedWidth(110);
    cmdDate = refButton(Edit1, QStringLiteral("cmdDate"));
    txtTotal = edit(QStringLiteral("txtTotal"), 120);
    txtTotal->setFixedWidth(130);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("日  期"), this));
    top->addWidget(Edit1);
    top->addWidget(cmdDate);
    top->addSpacing(24);
    top->addWidget(new QLabel(QStringLiteral("转账总金额"), this));
    top->addWidget(txtTotal);
    top->addStretch();

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    // Neither the tab widget nor its bar takes focus, so tabbing moves between the fields and
    // buttons only.
    SSTab1->setFocusPolicy(Qt::NoFocus);
    SSTab1->tabBar()->setFocusPolicy(Qt::NoFocus);

    // One page per side: counterparty, department and person ranges,
    // currency and rate, the search and amount buttons, the grid.
    auto page = [&](bool pre) {
        // Builds one page; pre selects the prepayment page, otherwise the payables page, and only
        // object names, captions and column layout differ between them.
        auto *w = new QWidget(SSTab1);
        auto *grid = new QGridLayout;
        const QString n = pre ? QStringLiteral("Edit2_%1") : QStringLiteral("Edit3_%1");
        QLineEdit *dw = edit(pre ? QStringLiteral("Edit2_0") : QStringLiteral("edtCust2"));
        QLineEdit *dwTo = edit(pre ? QStringLiteral("EdtCusPre") : QStringLiteral("EdtCusAr"));
        QLineEdit *dept = edit(n.arg(1)), *deptTo = edit(pre ? QStringLiteral("EdtDeptPre") : QStringLiteral("EdtDeptAr"));
        QLineEdit *psn = edit(n.arg(2)), *psnTo = edit(pre ? QStringLiteral("EdtPsnPre") : QStringLiteral("EdtPsnAr"));
        // The fields are created with the dialog as parent and then moved onto the page widget.
        for (QLineEdit *f : {dw, dwTo, dept, deptTo, psn, psnTo})
            f->setParent(w);
        auto *lblDw = new QLabel(bySide("供应商", "客  户"), w);
        lblDw->setObjectName(pre ? QStringLiteral("Label2") : QStringLiteral("Label6"));
        grid->addWidget(lblDw, 0, 0);
        grid->addWidget(dw, 0, 1);
        // Every lookup button is named after its field plus "Ref".
        grid->addWidget(refButton(dw, dw->objectName() + QLatin1String("Ref")), 0, 2);
        grid->addWidget(new QLabel(QStringLiteral("—"), w), 0, 3);
        grid->addWidget(dwTo, 0, 4);
        grid->addWidget(refButton(dwTo, dwTo->objectName() + QLatin1String("Ref")), 0, 5);
        grid->addWidget(new QLabel(QStringLiteral("部  门"), w), 1, 0);
        grid->addWidget(dept, 1, 1);
        grid->addWidget(refButton(dept, dept->objectName() + QLatin1String("Ref")), 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("—"), w), 1, 3);
        grid->addWidget(deptTo, 1, 4);
        grid->addWidget(refButton(deptTo, deptTo->objectName() + QLatin1String("Ref")), 1, 5);
        grid->addWidget(new QLabel(QStringLiteral("业务员"), w), 2, 0);
        grid->addWidget(psn, 2, 1);
        grid->addWidget(refButton(psn, psn->objectName() + QLatin1String("Ref")), 2, 2);
        grid->addWidget(new QLabel(QStringLiteral("—"), w), 2, 3);
        grid->addWidget(psnTo, 2, 4);
        grid->addWidget(refButton(psnTo, psnTo->objectName() + QLatin1String("Ref")), 2, 5);
        auto *currency = new QComboBox(w);
        currency->setObjectName(pre ? QStringLiteral("Combo1") : QStringLiteral("cmbMoney2"));
        // The dialog filters the combo's events, so eventFilter also sees keys typed in the
        // currency box.
        currency->installEventFilter(this);
        QLineEdit *rate = edit(pre ? QStringLiteral("edtRate") : QStringLiteral("edtRate2"), 90);
        rate->setParent(w);
        // The rate field starts disabled; currencyChosen writes proposed rates into both pages'
        // rate fields.
        rate->setEnabled(false);
        grid->addWidget(new QLabel(QStringLiteral("币  种"), w), 0, 6);
        grid->addWidget(currency, 0, 7);
        grid->addWidget(new QLabel(QStringLiteral("汇  率"), w), 1, 6);
        grid->addWidget(rate, 1, 7);
        grid->setColumnMinimumWidth(2, 26);
        grid->setColumnMinimumWidth(5, 26);
        auto *buttons = new QHBoxLayout;
        QPushButton *find = button(pre ? QStringLiteral("cmdFindPre") : QStringLiteral("cmdFindAR"),
                                   pre ? bySide("查找预付款", "查找预收款") : bySide("查找应付款", "查找应收款"));
        QPushButton *all = button(pre ? QStringLiteral("cmdAllPre") : QStringLiteral("cmdAllAR"), QStringLiteral("全选"));
        QPushButton *none = button(pre ? QStringLiteral("cmdNoPre") : QStringLiteral("cmdNoAR"), QStringLiteral("全消"));
        QPushButton *spread = button(pre ? QStringLiteral("CmdAssignPre") : QStringLiteral("CmdAssignAr"),
                                     QStringLiteral("分摊"));
        spread->setToolTip(bySide("将转账总金额按顺序分配到预付款和应付款", "将转账总金额按顺序分配到预收款和应收款"));
        for (QPushButton *b : {find, all, none, spread}) {
            b->setParent(w);
            buttons->addWidget(b);
        }
        all->setEnabled(false);
        none->setEnabled(false);
        buttons->addStretch();
        // Only the prepayment page gets the type combo. Its items are swapped by side so that
        // index 0 is always the side's own document type, and index 0 is read as the normal
        // direction throughout.
        if (pre) {
            cmbType = new QComboBox(w);
            cmbType->setObjectName(QStringLiteral("cmbType"));
            cmbType->addItems(receivables() ? QStringList{QStringLiteral("收款单"), QStringLiteral("付款单")}
                                            : QStringList{QStringLiteral("付款单"), QStringLiteral("收款单")});
            cmbType->installEventFilter(this);
            grid->addWidget(new QLabel(QStringLiteral("类  型"), w), 2, 6);
            grid->addWidget(cmbType, 2, 7);
        }
        auto *sg = new SuperGrid(w);
        sg->setObjectName(pre ? QStringLiteral("SuperGrid1") : QStringLiteral("SuperGrid2"));
        // Two rows to start: row 0 is the fixed header and row 1 the total row, which later always
        // stays last.
        sg->SetCols(pre ? int(PreCols) : int(PayCols));
        sg->SetFixedCols(0);
        sg->SetRows(2);
        sg->SetFixedRows(1);
        if (pre) {
            sg->SetFormatString(QStringLiteral("^  结算单号  |^ 日    期 |^ 结算方式 |^  金    额 |^  余    额  |^  转账金额  "
                                               "|^   摘    要  "));
            // One width per column, in the order of the format string's seven titles.
            const int widths[] = {1300, 1200, 1100, 1400, 1400, 1400, 2000};
            for (int c = 0; c < PreCols; ++c)
                sg->SetColWidth(c, widths[c]);
            for (int c : {PreAmount, PreBalance, PreOffset})
                sg->SetColAlignment(c, 7);
            // Only the offset column is set up for decimal input; fillGrid also leaves it the only
            // unlocked column.
            sg->DefineCol(PreOffset, 15, 0, SuperGrid::DecimalInput, 2);
        } else {
            sg->SetFormatString(QStringLiteral("主号|子号|^ 单据类型 |^ 单据编号 |^ 单据日期  |^  到期日期  |^ 产品名称 "
                                               "|^  金    额  |^  余    额  |^  转账金额   |^   摘    要  "));
            // With iVertStyle 3 the payables grid shows one row per document line, so the product
            // column gets a width; columns 0 and 1 (main and sub number) always have zero width.
            const bool byLine = gAccPara.iVertStyle == 3;
            const int widths[] = {0, 0, 1100, 1200, 1100, 1100, byLine ? 1400 : 0, 1300, 1300, 1300, 1800};
            for (int c = 0; c < PayCols; ++c)
                sg->SetColWidth(c, widths[c]);
            for (int c : {PayAmount, PayBalance, PayOffset})
                sg->SetColAlignment(c, 7);
            sg->DefineCol(PayOffset, 15, 0, SuperGrid::DecimalInput, 2);
        }
        auto *layout = new QVBoxLayout(w);
        layout->addLayout(grid);
        layout->addLayout(buttons);
        layout->addWidget(sg, 1);
        // Each page's find button reads its own side; the select and clear buttons act only on
        // their own page.
        connect(find, &QPushButton::clicked, this, [this, pre] { pre ? findPrepayments() : findPayables(); });
        connect(all, &QPushButton::clicked, this, [this, pre] { selectAll(pre); });
        connect(none, &QPushButton::clicked, this, [this, pre] { clearAll(pre); });
        // The spread button of either page runs assign(), which fills both pages.
        connect(spread, &QPushButton::clicked, this, &frmYscys::assign);
        const int amountCol = pre ? PreOffset : PayOffset, balanceCol = pre ? PreBalance : PayBalance;
        // Checks a typed offset, but only in the offset column and never in the total row. A
        // negative value is refused; zero passes. A value above the row's balance is refused,
        // equal passes: with a balance of 100.00, typing 150 is refused and 100 is accepted. Blank
        // text stays blank, and anything else is rewritten through money().
        connect(sg, &SuperGrid::CellCheck, this, [this, sg, amountCol, balanceCol](QString &text, int &cancel, int row, int col) {
            if (col != amountCol || row >= sg->Rows() - 1)
                return;
            const Money value = Money::fromString(text.trimmed());
            if (value < Money()) {
                ShowMsg(QStringLiteral("转账金额应大于0"), MsgStyle::Warning);
                cancel = 1;
                return;
            }
            if (value > cellMoney(sg, row, balanceCol)) {
                ShowMsg(QStringLiteral("转账金额应小于余额"), MsgStyle::Warning);
                cancel = 1;
                return;
            }
            text = text.trimmed().isEmpty() ? QString() : money(value);
        });
        // When editing ends, the netting and totals are deferred to a zero-delay timer, so they
        // run only after this signal handler has returned.
        connect(sg, &SuperGrid::EditStateChange, this, [this, sg, pre](bool editing) {
            if (editing)
                return;
            QTimer::singleShot(0, this, [this, sg, pre] {
                // For per-line payables the edited row's document is netted before summing, so its
                // negative lines follow the new offsets.
                if (!pre && gAccPara.iVertStyle == 3)
                    netRedLines(sg->Row());
                sumGrid(sg, pre);
            });
        });
        // A right click (button 2) records the column under the mouse; sort() then orders by it
        // and resets it to -1.
        connect(sg, &GridBase::MouseDown, this, [this, sg, pre](int button, int, int, int) {
            if (button != 2)
                return;
            m_sortCol = sg->MouseCol();   // the column the sort menu then orders by
        });
        // The main window's sort menu of the grid calls sort() back.
        OfferMainMenu(sg, pre ? QStringLiteral("mnuSort1") : QStringLiteral("mnuSort2"));
        // A double click on any cell of a data row except the offset cell toggles the offset: an
        // empty or zero offset gets the full balance, any other offset is cleared. For example, a
        // balance of 80 with a blank offset becomes 80, and a second double click blanks it.
        // Nothing happens without a data row (fewer than three rows).
        connect(sg, &GridBase::DblClick, this, [this, sg, pre, amountCol, balanceCol](int row, int col) {
            if (col == amountCol || row < 1 || row >= sg->Rows() - 1 || sg->Rows() < 3)
                return;
            const bool set = cellMoney(sg, row, amountCol).isZero();
            sg->SetTextMatrix(row, amountCol, set ? sg->TextMatrix(row, balanceCol) : QString());
            if (!pre && gAccPara.iVertStyle == 3)
                netRedLines(row);
            sumGrid(sg, pre);
        });
        // The page's controls are kept in members, and the rest of the dialog reaches each page
        // only through these.
        if (pre) {
            m_dw1 = dw, m_dw1To = dwTo, m_dept1 = dept, m_dept1To = deptTo, m_psn1 = psn, m_psn1To = psnTo;
            Combo1 = currency, edtRate = rate, SuperGrid1 = sg, cmdAllPre = all, cmdNoPre = none;
        } else {
            m_dw2 = dw, m_dw2To = dwTo, m_dept2 = dept, m_dept2To = deptTo, m_psn2 = psn, m_psn2To = psnTo;
            cmbMoney2 = currency, edtRate2 = rate, SuperGrid2 = sg, cmdAllAR = all, cmdNoAR = none;
        }
        // The prepayment page is tab 0 and the payables page tab 1; the currentChanged handler
        // relies on this order.
        SSTab1->addTab(w, pre ? bySide("  预付款  ", "  预收款  ") : bySide("  应付款  ", "  应收款  "));
    };
    page(true);
    page(false);

    // Both currency combos get the same list and start at its first entry.
    for (QComboBox *c : {Combo1, cmbMoney2}) {
        FillExchCombo(c, 0);
        c->setCurrentIndex(0);
    }
    // Choosing a currency on either page selects it on the other page too and proposes a rate;
    // errors thrown on the way are shown by RunShowingErrors.
    connect(Combo1, &QComboBox::activated, this, [this] { RunShowingErrors([this] { currencyChosen(Combo1, cmbMoney2); }); });
    connect(cmbMoney2, &QComboBox::activated, this, [this] { RunShowingErrors([this] { currencyChosen(cmbMoney2, Combo1); }); });
    // Index 0 shows the prepayment grid in the normal text colour, any other index in red. A
    // change of direction empties the prepayment grid, because its rows were read in the other
    // direction; choosing the same direction again leaves the rows alone.
    connect(cmbType, &QComboBox::activated, this, [this](int index) {
        const bool normal = index == 0;
        SuperGrid1->SetForeColor(normal ? palette().color(QPalette::WindowText) : QColor(Qt::red));
        if (normal != bNormalDir) {
            bNormalDir = normal;
            emptyGrid(SuperGrid1, true);
        }
    });
    // Moving to a page copies the counterparty text from the other page, so both pages search the
    // same counterparty by default.
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            m_dw2->setText(m_dw1->text());
        else
            m_dw1->setText(m_dw2->text());
    });

    auto *auto_ = button(QStringLiteral("CmdAuto"), QStringLiteral("自动转账"));
    auto_->setToolTip(bySide("自动将预付款和应付款进行匹配转账", "自动将预收款和应收款进行匹配转账"));
    connect(auto_, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { automatic(); }); });
    cmdOk = button(QStringLiteral("cmdOk"), QStringLiteral("确认"));
    // F6 confirms from anywhere in the dialog.
    cmdOk->setShortcut(QKeySequence(Qt::Key_F6));
    cmdOk->setToolTip(QStringLiteral("F6"));
    cmdCancel = button(QStringLiteral("cmdCancel"), QStringLiteral("取消"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(auto_);
    bottom->addStretch();
    bottom->addWidget(cmdOk);
    bottom->addWidget(cmdCancel);
    connect(cmdOk, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { ok(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(SSTab1, 1);
    layout->addLayout(bottom);
    resize(920, 560);

    // The date starts at the login date. Emptying both grids disables the select buttons and
    // clears the document lists before any search.
    Edit1->setText(NormalizeDate(gSession.dLoginDate, false));
    emptyGrid(SuperGrid1, true);
    emptyGrid(SuperGrid2, false);
    Edit1->setFocus();
}

// The task is ended here only if done() has not already ended it and cleared m_task.
frmYscys::~frmYscys()
{
    if (!m_task.isEmpty())
        TaskEnd(m_task);
}

// Closing by any path releases the counterparty lock. std::exchange empties m_task, so the
// destructor does not end the task a second time.
void frmYscys::done(int result)
{
    m_lock.release();
    if (!m_task.isEmpty())
        TaskEnd(std::exchange(m_task, QString()));
    QDialog::done(result);
}

// Key and focus handling for the fields is delegated to FieldEvents, with checkField as the field
// check and pressButton as the lookup; events it does not take go to QDialog.
bool frmYscys::eventFilter(QObject *watched, QEvent *event)
{
    const OffsetFrame::FieldEvents events{this, cmdCancel, &m_buttons, [this](QLineEdit *f) { return checkField(f); },
                                          [this](QLineEdit *f) { pressButton(f); }};
    return events.filter(watched, event) || QDialog::eventFilter(watched, event);
}

// Returns false to refuse a field's value. The date has its own check, and the total is checked
// but never refused. A rate typed on either page is copied to the other page. Empty text is always
// accepted.
bool frmYscys::checkField(QLineEdit *field)
{
    if (field == Edit1)
        return checkDateField(field, MsgStyle::Warning);
    if (field == txtTotal) {
        checkTotalField(field);
        return true;
    }
    if (field == edtRate || field == edtRate2) {
        (field == edtRate ? edtRate2 : edtRate)->setText(field->text());
        return true;
    }
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return true;
    // A counterparty is looked up with GetDwNameEx in mode 2. An empty result clears the field and
    // refuses it; otherwise the lookup result replaces the text and is copied into the matching
    // field of the other page.
    if (field == m_dw1 || field == m_dw2 || field == m_dw1To || field == m_dw2To) {
        EngineContext ctx = SessionEngineContext();
        const QString shown = GetDwNameEx(ctx, text, 2);
        if (shown.isEmpty()) {
            ShowMsg(QStringLiteral("单位非法"), MsgStyle::Warning);
            field->clear();
            return false;
        }
        field->setText(shown);
        // Maps each counterparty field to its twin: from to from and to to to, between the two
        // pages.
        QLineEdit *mirror = field == m_dw1 ? m_dw2 : field == m_dw2 ? m_dw1 : field == m_dw1To ? m_dw2To : m_dw1To;
        mirror->setText(shown);
        return true;
    }
    if (field == m_dept1 || field == m_dept1To || field == m_dept2 || field == m_dept2To) {
        if (!checkDeptField(field, QStringLiteral("部门非法"), MsgStyle::Warning))
            return false;
        // A department must pass the archive check and also be a leaf department; the second
        // refusal does not clear the field.
        if (!IsDepEnd(SessionEngineContext(), deptCodeOf(field))) {
            ShowMsg(QStringLiteral("部门应为末级部门"), MsgStyle::Warning);
            return false;
        }
        return true;
    }
    return checkPersonField(field, QStringLiteral("业务员非法"), MsgStyle::Warning);
}

// Everything except the date opens the reference picker, with a kind number chosen by field:
// counterparties get 0 or 1 by side, departments 9, and all other fields, the persons, 10.
void frmYscys::pressButton(QLineEdit *field)
{
    if (field == Edit1) {
        pickDateInto(this, field, bySide("预付冲应付日期", "预收冲应收日期"));
        return;
    }
    const bool counterparty = field == m_dw1 || field == m_dw2 || field == m_dw1To || field == m_dw2To;
    const bool dept = field == m_dept1 || field == m_dept1To || field == m_dept2 || field == m_dept2To;
    pickInto(field, counterparty ? (receivables() ? 0 : 1) : dept ? 9 : 10);
}

// An empty currency changes nothing. Otherwise the other combo is set to the index findText
// returns, which is -1 when the text is absent, and a rate for the currency at the typed date is
// proposed into both rate fields.
void frmYscys::currencyChosen(QComboBox *from, QComboBox *to)
{
    const QString currency = from->currentText();
    if (currency.isEmpty())
        return;
    if (to->currentText() != currency)
        to->setCurrentIndex(to->findText(currency));
    proposeRate(currency, dateOf(Edit1), {edtRate, edtRate2});
}

// Tries to hold the typed counterparty, passing both its text and its mode-1 code. When it fails,
// the field is reset to the text of the counterparty the lock already holds.
bool frmYscys::lockCounterparty(QLineEdit *field)
{
    EngineContext ctx = SessionEngineContext();
    const QString text = field->text().trimmed();
    if (m_lock.take(text, GetDwNameEx(ctx, text, 1)))
        return true;
    field->setText(m_lock.text());
    return false;
}

// Builds one page's search. The counterparty code comes from the page's first counterparty field,
// and an empty department or person bound gives an empty code. The prepayment page reads its
// direction from the type combo right now; the payables page uses bNormalDir, the direction of the
// last prepayment search or type change.
Search frmYscys::searchOf(bool pre) const
{
    EngineContext ctx = SessionEngineContext();
    Search s;
    s.dwCode = GetDwNameEx(ctx, (pre ? m_dw1 : m_dw2)->text().trimmed(), 1);
    const auto code = [&](QLineEdit *f, bool dept) {
        const QString t = f->text().trimmed();
        return t.isEmpty() ? QString() : dept ? GetDepName(ctx, t, 1) : GetPersonName(ctx, t, 1);
    };
    s.deptFrom = code(pre ? m_dept1 : m_dept2, true);
    s.deptTo = code(pre ? m_dept1To : m_dept2To, true);
    s.personFrom = code(pre ? m_psn1 : m_psn2, false);
    s.personTo = code(pre ? m_psn1To : m_psn2To, false);
    s.currency = (pre ? Combo1 : cmbMoney2)->currentText();
    s.date = TypedDate(Edit1->text());
    s.normalDir = pre ? cmbType->currentIndex() == 0 : bNormalDir;
    return s;
}

// Checks, in order, the processing date, a non-empty counterparty, and the counterparty lock, all
// before querying. The wait cursor is restored on both the error path and the normal path.
void frmYscys::findPrepayments()
{
    if (!checkProcessDate(Edit1, QStringLiteral("转账日期"), MsgStyle::Warning))
        return;
    if (m_dw1->text().trimmed().isEmpty()) {
        ShowMsg(bySide("请您选择输入供应商", "请您选择输入客户"), MsgStyle::Warning);
        return;
    }
    if (!lockCounterparty(m_dw1))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QVector<OpenDoc> docs;
    try {
        EngineContext ctx = SessionEngineContext();
        docs = Prepayments(ctx, searchOf(true));
    } catch (const KdError &e) {
        QApplication::restoreOverrideCursor();
        ShowMsg(e.description(), MsgStyle::Stop);
        return;
    }
    QApplication::restoreOverrideCursor();
    // An empty result shows the message and clears the grid, leaving lblCust1 and lblMoney1 as
    // they were.
    if (docs.isEmpty()) {
        ShowMsg(Text::NoPrepayments(SessionEngineContext()), MsgStyle::Warning);
        emptyGrid(SuperGrid1, true);
        return;
    }
    // The direction, colour, counterparty and currency the grid was filled with are recorded here;
    // ok() posts with these rather than with whatever the fields show later.
    bNormalDir = cmbType->currentIndex() == 0;
    SuperGrid1->SetForeColor(bNormalDir ? palette().color(QPalette::WindowText) : QColor(Qt::red));
    fillGrid(SuperGrid1, true, docs);
    lblCust1 = m_dw1->text().trimmed();
    lblMoney1 = Combo1->currentText();
}

// Runs the same checks as the prepayment search, without the wait cursor. The direction used is
// stored in m_payNormalDir before the result is looked at, so it is updated even when nothing is
// found.
void frmYscys::findPayables()
{
    if (!checkProcessDate(Edit1, QStringLiteral("转账日期"), MsgStyle::Warning))
        return;
    if (m_dw2->text().trimmed().isEmpty()) {
        ShowMsg(bySide("请您先选择输入供应商名称", "请您先选择输入客户名称"), MsgStyle::Warning);
        return;
    }
    if (!lockCounterparty(m_dw2))
        return;
    QVector<OpenDoc> docs;
    try {
        EngineContext ctx = SessionEngineContext();
        docs = Payables(ctx, searchOf(false));
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Stop);
        return;
    }
    m_payNormalDir = bNormalDir;
    SuperGrid2->SetForeColor(bNormalDir ? palette().color(QPalette::WindowText) : QColor(Qt::red));
    // An empty result empties the grid without a message and keeps the earlier lblCust2 and
    // lblMoney2.
    if (docs.isEmpty()) {
        emptyGrid(SuperGrid2, false);
        return;
    }
    fillGrid(SuperGrid2, false, docs);
    lblCust2 = m_dw2->text().trimmed();
    lblMoney2 = cmbMoney2->currentText();
}

// Shrinking to one row and growing back to two drops every old row and leaves a blank, fully
// locked total row. The page's document list is cleared along with it, so rows and documents stay
// matched.
void frmYscys::emptyGrid(SuperGrid *grid, bool pre)
{
    grid->SetRows(1);
    grid->SetRows(2);
    for (int c = 0; c < grid->Cols(); ++c)
        lockCell(grid, 1, c, true);
    (pre ? m_prepayDocs : m_payDocs).clear();
    (pre ? cmdAllPre : cmdAllAR)->setEnabled(false);
    (pre ? cmdNoPre : cmdNoAR)->setEnabled(false);
}

// Lays out header row 0, documents in rows 1 to n and the total in row n+1: three documents give
// five rows, with the total in row 4. Row r always shows docs[r-1]; ok() and sort() both rely on
// this.
void frmYscys::fillGrid(SuperGrid *grid, bool pre, const QVector<OpenDoc> &docs)
{
    grid->SetRows(1);
    grid->SetRows(int(docs.size()) + 2);
    const auto day = [](const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); };
    for (int i = 0; i < docs.size(); ++i) {
        const OpenDoc &d = docs.at(i);
        const int r = i + 1;
        if (pre) {
            grid->SetTextMatrix(r, PreId, d.id);
            grid->SetTextMatrix(r, PreDate, day(d.date));
            grid->SetTextMatrix(r, PreSS, d.ssName);
            grid->SetTextMatrix(r, PreAmount, money(d.amount_f));
            grid->SetTextMatrix(r, PreBalance, money(d.balance_f));
            grid->SetTextMatrix(r, PreDigest, d.digest);
        } else {
            // A line id of zero leaves the hidden line column blank.
            if (d.lineId)
                grid->SetTextMatrix(r, PayLine, QString::number(d.lineId));
            grid->SetTextMatrix(r, PayType, d.typeName);
            grid->SetTextMatrix(r, PayId, d.id);
            grid->SetTextMatrix(r, PayDate, day(d.date));
            grid->SetTextMatrix(r, PayExpire, day(d.expire));
            grid->SetTextMatrix(r, PayInv, d.invName);
            grid->SetTextMatrix(r, PayAmount, money(d.amount_f));
            grid->SetTextMatrix(r, PayBalance, money(d.balance_f));
            grid->SetTextMatrix(r, PayDigest, d.digest);
        }
        // Only the offset cell is editable. On the payables page it stays locked for rows with a
        // negative balance too; netRedLines fills those.
        const int amountCol = pre ? PreOffset : PayOffset;
        for (int c = 0; c < grid->Cols(); ++c)
            lockCell(grid, r, c, c != amountCol || (!pre && d.balance_f < Money()));
    }
    const int last = grid->Rows() - 1;
    grid->SetTextMatrix(last, pre ? PreId : PayType, kTotal);
    for (int c = 0; c < grid->Cols(); ++c)
        lockCell(grid, last, c, true);
    (pre ? m_prepayDocs : m_payDocs) = docs;
    (pre ? cmdAllPre : cmdAllAR)->setEnabled(true);
    (pre ? cmdNoPre : cmdNoAR)->setEnabled(true);
    sumGrid(grid, pre);
    grid->SetRow(1);
    grid->SetCol(pre ? PreOffset : PayOffset);
}

// Does nothing without a data row. Otherwise it writes the sums of the balance and offset columns
// over the data rows into the total row; the amount column is not summed.
void frmYscys::sumGrid(SuperGrid *grid, bool pre)
{
    if (grid->Rows() < 3)
        return;
    const int balanceCol = pre ? PreBalance : PayBalance, amountCol = pre ? PreOffset : PayOffset;
    const int last = grid->Rows() - 1;
    Money balance, amount;
    for (int r = 1; r < last; ++r) {
        balance += cellMoney(grid, r, balanceCol);
        amount += cellMoney(grid, r, amountCol);
    }
    grid->SetTextMatrix(last, balanceCol, money(balance));
    grid->SetTextMatrix(last, amountCol, money(amount));
}

// Works only on the payables grid and ignores the header and total rows. It collects every row
// with the same type and id as the given row, meaning all lines of one document, and passes their
// balances and offsets to NetRedLines. Only the rows with a negative balance get their offsets
// written back, and a zero offset is shown blank.
void frmYscys::netRedLines(int row)
{
    SuperGrid *grid = SuperGrid2;
    if (row < 1 || row >= grid->Rows() - 1)
        return;
    const QString type = grid->TextMatrix(row, PayType), id = grid->TextMatrix(row, PayId);
    QVector<int> rows;
    QVector<Money> balances, amounts;
    for (int r = 1; r < grid->Rows() - 1; ++r) {
        if (grid->TextMatrix(r, PayType) != type || grid->TextMatrix(r, PayId) != id)
            continue;
        rows << r;
        balances << cellMoney(grid, r, PayBalance);
        amounts << cellMoney(grid, r, PayOffset);
    }
    NetRedLines(balances, amounts);
    for (int i = 0; i < rows.size(); ++i)
        if (balances.at(i) < Money())
            grid->SetTextMatrix(rows.at(i), PayOffset, amounts.at(i).isZero() ? QString() : money(amounts.at(i)));
}

// EndEdit comes first, so an open cell editor cannot write over the copied values afterwards.
// Every data row's offset is set to its full balance.
void frmYscys::selectAll(bool pre)
{
    SuperGrid *grid = pre ? SuperGrid1 : SuperGrid2;
    grid->EndEdit();
    const int balanceCol = pre ? PreBalance : PayBalance, amountCol = pre ? PreOffset : PayOffset;
    for (int r = 1; r < grid->Rows() - 1; ++r)
        grid->SetTextMatrix(r, amountCol, grid->TextMatrix(r, balanceCol));
    sumGrid(grid, pre);
}

// Blanks every data row's offset. The total row is set to zero only when a data row exists;
// otherwise the total row itself is blank.
void frmYscys::clearAll(bool pre)
{
    SuperGrid *grid = pre ? SuperGrid1 : SuperGrid2;
    grid->EndEdit();
    const int amountCol = pre ? PreOffset : PayOffset;
    for (int r = 1; r < grid->Rows() - 1; ++r)
        grid->SetTextMatrix(r, amountCol, QString());
    if (grid->Rows() >= 3)
        grid->SetTextMatrix(grid->Rows() - 1, amountCol, money(Money()));
}

// Each page is cleared and then given the whole total on its own, spread in row order with each
// row taking the smaller of what is left and its balance. A total of 150 over balances 100, 80 and
// 60 gives 100, 50 and blank. The loop stops as soon as nothing is left.
void frmYscys::assign()
{
    for (bool pre : {true, false}) {
        SuperGrid *grid = pre ? SuperGrid1 : SuperGrid2;
        clearAll(pre);
        const int balanceCol = pre ? PreBalance : PayBalance, amountCol = pre ? PreOffset : PayOffset;
        Money rest = Money::fromString(txtTotal->text().trimmed());
        for (int r = 1; r < grid->Rows() - 1 && !rest.isZero(); ++r) {
            const Money balance = cellMoney(grid, r, balanceCol);
            const Money take = rest < balance ? rest : balance;
            grid->SetTextMatrix(r, amountCol, money(take));
            rest -= take;
        }
        sumGrid(grid, pre);
    }
}

// Index 1 sorts the prepayment grid and any other index the payables grid. The column is the
// right-clicked one if recorded, else the current column, and the recorded column is reset either
// way. Nothing is sorted without a data row or with an out-of-range column.
void frmYscys::sort(int index, bool ascending)
{
    SuperGrid *grid = index == 1 ? SuperGrid1 : SuperGrid2;
    const bool pre = index == 1;
    QVector<OpenDoc> &docs = pre ? m_prepayDocs : m_payDocs;
    const int col = m_sortCol >= 0 ? m_sortCol : grid->Col();
    m_sortCol = -1;
    if (grid->Rows() < 3 || col < 0 || col >= grid->Cols())
        return;
    grid->EndEdit();
    // Amount columns, from the document amount through the offset inclusive, compare as money; all
    // others compare as case-insensitive text.
    const bool amounts = pre ? (col >= PreAmount && col <= PreOffset) : (col >= PayAmount && col <= PayOffset);
    struct Row
    {
        OpenDoc doc;
        QStringList cells;
    };
    QVector<Row> rows;
    for (int r = 1; r < grid->Rows() - 1; ++r) {
        // Each row carries its document along, so the document list is reordered together with the
        // cells; value() gives a default document if the list is shorter than the grid.
        Row row{docs.value(r - 1), {}};
        for (int c = 0; c < grid->Cols(); ++c)
            row.cells << grid->TextMatrix(r, c);
        rows.append(row);
    }
    // Blank amount cells sort first in both directions. The stable sort keeps rows with equal keys
    // in their previous order.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
        const QString &x = a.cells.at(col), &y = b.cells.at(col);
        if (amounts) {
            if (x.trimmed().isEmpty() != y.trimmed().isEmpty())
                return x.trimmed().isEmpty();
            const Money mx = Money::fromString(x.trimmed()), my = Money::fromString(y.trimmed());
            return ascending ? mx < my : my < mx;
        }
        const int order = x.compare(y, Qt::CaseInsensitive);
        return ascending ? order < 0 : order > 0;
    });
    for (int i = 0; i < rows.size(); ++i) {
        docs[i] = rows.at(i).doc;
        for (int c = 0; c < grid->Cols(); ++c)
            grid->SetTextMatrix(i + 1, c, rows.at(i).cells.at(c));
    }
}

// Any grid still editing is ended first; a result from EndEdit other than 2 stops the
// confirmation.
void frmYscys::ok()
{
    for (SuperGrid *grid : {SuperGrid1, SuperGrid2}) {
        if (grid->EditState() && grid->EndEdit() != 2)
            return;
    }
    EngineContext ctx = SessionEngineContext();
    Offset o;
    // The counterparty code and both currencies come from what the grids were read with, not from
    // the fields as they are now.
    o.dwCode = GetDwNameEx(ctx, lblCust1, 1);
    o.prepayDwText = lblCust1;
    o.payDwText = lblCust2;
    o.prepayCurrency = lblMoney1;
    o.payCurrency = lblMoney2;
    o.prepayNormalDir = bNormalDir;
    o.payNormalDir = m_payNormalDir;
    o.rateGiven = !edtRate->text().trimmed().isEmpty();
    // The rate is read from the prepayment page's field with thousands separators removed;
    // rateGiven only records whether any text was typed.
    o.rate = edtRate->text().trimmed().remove(QLatin1Char(',')).toDouble();
    o.date = Edit1->text().trimmed().isEmpty() ? gSession.dLoginDate : TypedDate(Edit1->text());
    // Pairs each document with the offset in its grid row, row i+1; every document is passed,
    // including those with a blank offset.
    for (int i = 0; i < m_prepayDocs.size(); ++i)
        o.prepayments.append({m_prepayDocs.at(i), cellMoney(SuperGrid1, i + 1, PreOffset)});
    for (int i = 0; i < m_payDocs.size(); ++i)
        o.payables.append({m_payDocs.at(i), cellMoney(SuperGrid2, i + 1, PayOffset)});
    // The filters go back to what the grids were filled with.
    if (!lblCust1.isEmpty())
        m_dw1->setText(lblCust1);
    if (!lblCust2.isEmpty())
        m_dw2->setText(lblCust2);
    if (!lblMoney1.isEmpty() && Combo1->currentText() != lblMoney1)
        Combo1->setCurrentIndex(Combo1->findText(lblMoney1));
    if (!lblMoney2.isEmpty() && cmbMoney2->currentText() != lblMoney2)
        cmbMoney2->setCurrentIndex(cmbMoney2->findText(lblMoney2));
    // The type combo is set back to the direction the prepayment grid was read in.
    cmbType->setCurrentIndex(bNormalDir ? 0 : 1);
    // A non-empty refusal stops before posting. Focus moves to the date when the refusal text
    // starts with the transfer-date wording, and to the rate when it mentions the rate.
    const QString refusal = Check(ctx, o);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal, MsgStyle::Warning);
        if (refusal.startsWith(QStringLiteral("转账日期")))
            Edit1->setFocus();
        else if (refusal.contains(QStringLiteral("汇率")))
            edtRate->setFocus();
        return;
    }
    Result r;
    try {
        // A thrown error is kept in the result so that the log, the messages and the grid reset
        // below still run.
        r = Post(ctx, o);
    } catch (const KdError &e) {
        r.error = e.description();
    }
    // The reason comes first: the log's, or the one the result carries.
    const bool reasonLogged = r.error.isEmpty() || r.error == ctx.messages.lastText();
    ShowMessages(ctx.messages);
    // A non-empty cancel number means the posting succeeded; the voucher question is asked only
    // when the result asks for a voucher.
    if (!r.cancelNo.isEmpty()) {
        if (r.voucherNeeded && ShowMsg(QStringLiteral("是否立即制单"), MsgStyle::Question) == 6)
            MakeVoucherNowUi(ProcStyle(ctx), r.cancelNo);
        ShowMsg(Text::Success(), MsgStyle::Information);
    } else {
        if (!reasonLogged)
            ShowMsg(r.error, MsgStyle::Warning);
        ShowMsg(Text::Failure(), MsgStyle::Information);
    }
    // Both grids are emptied after any attempt that reached posting, whether it succeeded or
    // failed.
    emptyGrid(SuperGrid1, true);
    emptyGrid(SuperGrid2, false);
}

// Fills an automatic request from the fields; returns false, with the message shown and focus on
// the rate, when the rate is missing or invalid.
bool frmYscys::autoRequest(AutoPrepay::Request &r)
{
    EngineContext ctx = SessionEngineContext();
    // With no currency chosen, the first entry is selected and used.
    if (Combo1->currentIndex() < 0)
        Combo1->setCurrentIndex(0);
    r.currency = Combo1->currentText();
    // Only a currency other than the local one needs a rate, and the rate must parse once commas
    // are removed and be above zero. For the local currency the request's rate fields are not set.
    if (r.currency != gSession.cLocalExchName) {
        const QString rate = edtRate->text().trimmed();
        bool number = false;
        r.rate = QString(rate).remove(QLatin1Char(',')).toDouble(&number);
        r.rateGiven = !rate.isEmpty();
        if (rate.isEmpty() || !number || r.rate <= 0) {
            ShowMsg(rate.isEmpty() ? QStringLiteral("请您输入汇率") : QStringLiteral("汇率应大于0"), MsgStyle::Warning);
            edtRate->setFocus();
            return false;
        }
    }
    const auto dw = [&](QLineEdit *f) {
        const QString t = f->text().trimmed();
        return t.isEmpty() ? QString() : GetDwNameEx(ctx, t, 1);
    };
    // The counterparty range comes from the prepayment page only. Departments and persons are read
    // separately for each page.
    r.dwFrom = dw(m_dw1);
    r.dwTo = dw(m_dw1To);
    r.deptFrom = deptCodeOf(m_dept1);
    r.deptTo = deptCodeOf(m_dept1To);
    r.personFrom = personCodeOf(m_psn1);
    r.personTo = personCodeOf(m_psn1To);
    r.payDeptFrom = deptCodeOf(m_dept2);
    r.payDeptTo = deptCodeOf(m_dept2To);
    r.payPersonFrom = personCodeOf(m_psn2);
    r.payPersonTo = personCodeOf(m_psn2To);
    r.date = dateOf(Edit1);
    r.normalDir = cmbType->currentIndex() == 0;
    const QString total = txtTotal->text().trimmed();
    // An empty total makes the run unlimited; otherwise it is limited to the parsed total.
    r.limited = !total.isEmpty();
    r.total = Money::fromString(total);
    return true;
}

// The date is checked and the request built before any query. When no counterparty matches, the
// message is shown and the manual lock is kept.
void frmYscys::automatic()
{
    if (!checkProcessDate(Edit1, QStringLiteral("转账日期"), MsgStyle::Warning))
        return;
    AutoPrepay::Request request;
    if (!autoRequest(request))
        return;
    EngineContext ctx = SessionEngineContext();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QStringList codes = AutoPrepay::Counterparties(ctx, request);
    if (codes.isEmpty()) {
        QApplication::restoreOverrideCursor();
        ShowMsg(AutoPrepay::Text::NoMatch, MsgStyle::Warning);
        return;
    }
    // The run locks each counterparty in turn: the manual offset's lock goes.
    m_lock.release();
    AutoPrepay::Outcome outcome;
    try {
        outcome = AutoPrepay::Run(ctx, request, codes);
    } catch (const KdError &) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Both grids are emptied after a run because the run may have changed the balances they show.
    showAutoOutcome(outcome);
    emptyGrid(SuperGrid1, true);
    emptyGrid(SuperGrid2, false);
}

// The voucher question comes before the result list and is asked only when the run produced
// vouchers. No lines means nothing matched; otherwise each line is shown as code, name and text
// separated by tabs, in a modal list.
void frmYscys::showAutoOutcome(const AutoPrepay::Outcome &outcome)
{
    if (!outcome.voucherNos.isEmpty() && ShowMsg(QStringLiteral("是否立即制单"), MsgStyle::Question) == 6) {
        EngineContext ctx = SessionEngineContext();
        MakeVouchersUi(ProcStyle(ctx), outcome.voucherNos);
    }
    if (outcome.lines.isEmpty()) {
        ShowMsg(AutoPrepay::Text::NoMatch, MsgStyle::Warning);
        return;
    }
    frmNoImport list(this);
    list.iType = ResultMode::Transfer;
    for (const AutoPrepay::Line &line : outcome.lines)
        list.KDGrid1()->AddRowText(line.code + QLatin1Char('\t') + line.name + QLatin1Char('\t') + line.text);
    ModalSeam::execDialog(&list);
}
