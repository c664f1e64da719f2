/*
 * Lists booked ledger operations and undoes the ones the user picks. frmCancelTJ collects the
 * conditions and checks each field when focus leaves it and again on OK. It then asks
 * ListCancelOps for the matching rows and passes them to the visible frmCancel, creating one when
 * none is open. frmCancel shows one grid row per operation and lets the user mark rows by mouse,
 * Space or the toolbar. On Ok it locks each marked row's counterparty, calls UndoProcess, unlocks,
 * and reports a summary. Both windows use the same rights task id: the list ends it when
 * destroyed, and the dialog ends it only when no list is visible.
 */
#include "ledgerui/canceldialogs.h"

#include "common/dates.h"
#include "common/archivelookups.h"
#include "commonui/clstask.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "common/sessioncontext.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "commonui/uihelpers.h"
#include "common/vouchlocks.h"
#include "ledger/undo.h"
#include "platform/controls/kdcalendar.h"
#include "platform/controls/supergrid.h"
#include "kit/kderror.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Rights task id is the session's side flag followed by a fixed code. The dialog and the list
// build the same id, so both refer to one task.
QString cancelTask()
{
    return gSession.cFlag + QLatin1String("0807");
}

// Returns the first visible top-level frmCancel, or null. A hidden list does not count, so the
// dialog treats the task as unowned once every list is closed or hidden.
frmCancel *openList()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *list = qobject_cast<frmCancel *>(window); list && list->isVisible())
            return list;
    }
    return nullptr;
}

// Amount cell text with grouped digits and two decimals.
QString amountText(const Money &amount)
{
    return amount.toGroupedString(2);
}

// Grid columns in display order. ColNo holds the cancel number at width 0, so it stays hidden.
// Data row r of the grid matches m_rows[r - 1].
enum Column { ColNo, ColMark, ColType, ColId, ColDate, ColDw, ColAmount, ColDept, ColPerson };

} // namespace

// ---- frmCancelTJ ------------------------------------------------------------

frmCancelTJ::frmCancelTJ(QWidget *parent) : QDialog(parent), m_task(cancelTask())
{
    setObjectName(QStringLiteral("frmCancelTJ"));
    setWindowTitle(QStringLiteral("取消操作条件"));
    auto *grid = new QGridLayout;
    int row = 0;
    // The helpers place their widget in the current value of row, which is advanced by hand after
    // each line of the form.
    auto label = [&](const QString &name, const QString &text) {
        auto *l = new QLabel(text, this);
        if (!name.isEmpty())
            l->setObjectName(name);
        grid->addWidget(l, row, 0);
        return l;
    };
    auto edit = [&](const QString &name, int col) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        grid->addWidget(e, row, col);
        e->installEventFilter(this);
        return e;
    };
    // The picker button stays hidden until its field has focus. It never takes focus, so clicking
    // it leaves focus in the field, and pressButton puts focus back there anyway.
    auto refButton = [&](QLineEdit *field, const QString &name, int col) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(QStringLiteral("..."));
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        grid->addWidget(b, row, col);
        m_buttons.insert(field, b);
        connect(b, &QToolButton::clicked, this, [this, field] { pressButton(field); });
    };

    // The counterparty caption follows the ledger side: customer for receivables, supplier
    // otherwise.
    label(QStringLiteral("lblDw"), gSession.isReceivables() ? QStringLiteral("客    户") : QStringLiteral("供 应 商"));
    m_dw = edit(QStringLiteral("edtDw"), 1);
    refButton(m_dw, QStringLiteral("cmdDw"), 2);
    ++row;
    label(QStringLiteral("lblType"), QStringLiteral("操作类型"));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("cmbType"));
    m_type->installEventFilter(this);
    grid->addWidget(m_type, row, 1, 1, 4);
    // m_types keeps the operation types in combo order, so ok() can map the current index back to
    // a type.
    m_types = CancelOpTypes(gSession);
    for (CancelOpType type : m_types)
        m_type->addItem(CancelOpTypeText(type, gSession.isReceivables()));
    m_type->setCurrentIndex(0);
    ++row;
    label({}, QStringLiteral("部    门"));
    m_dept = edit(QStringLiteral("edtDept"), 1);
    refButton(m_dept, QStringLiteral("cmdDept"), 2);
    ++row;
    label({}, QStringLiteral("业 务 员"));
    m_psn = edit(QStringLiteral("edtPsn"), 1);
    refButton(m_psn, QStringLiteral("cmdPsn"), 2);
    ++row;
    label(QStringLiteral("lblDate1"), QStringLiteral("操作日期"));
    m_date1 = edit(QStringLiteral("edtDate1"), 1);
    refButton(m_date1, QStringLiteral("cmdDate1"), 2);
    grid->addWidget(new QLabel(QStringLiteral("—"), this), row, 3);
    m_date2 = edit(QStringLiteral("edtDate2"), 4);
    refButton(m_date2, QStringLiteral("cmdDate2"), 5);
    ++row;
    label({}, QStringLiteral("金    额"));
    m_amount1 = edit(QStringLiteral("edtAmount1"), 1);
    grid->addWidget(new QLabel(QStringLiteral("—"), this), row, 3);
    m_amount2 = edit(QStringLiteral("edtAmount2"), 4);
    // The pattern allows an optional minus, digits with commas and one optional point. Partial
    // text such as a lone '-' still passes, so ok() reads both amounts again before using them.
    const auto *number = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9,]*\\.?[0-9]*")), this);
    m_amount1->setValidator(number);
    m_amount2->setValidator(number);
    for (QLineEdit *e : {m_dw, m_dept, m_psn})
        e->setMinimumWidth(160);
    for (QLineEdit *e : {m_date1, m_date2, m_amount1, m_amount2})
        e->setMinimumWidth(110);
    // The buttons' columns keep their room while the buttons are hidden.
    grid->setColumnMinimumWidth(2, 26);
    grid->setColumnMinimumWidth(5, 26);

    auto *ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    ok->setDefault(true);
    auto *exit = new QPushButton(QStringLiteral("取消"), this);
    exit->setObjectName(QStringLiteral("cmdExit"));
    m_exit = exit;
    m_ok = ok;
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // Tab follows the form top to bottom, then goes to OK and Cancel.
    setTabOrder(m_dw, m_type);
    setTabOrder(m_type, m_dept);
    setTabOrder(m_dept, m_psn);
    setTabOrder(m_psn, m_date1);
    setTabOrder(m_date1, m_date2);
    setTabOrder(m_date2, m_amount1);
    setTabOrder(m_amount1, m_amount2);
    setTabOrder(m_amount2, ok);
    setTabOrder(ok, exit);
    connect(ok, &QPushButton::clicked, this, &frmCancelTJ::ok);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// Ends the task only if done() has not already handled it, and only while no visible list owns it.
frmCancelTJ::~frmCancelTJ()
{
    if (!m_ended && !openList())
        TaskEnd(m_task);
    m_ended = true;
}

void frmCancelTJ::done(int result)
{
    // The task lives on while the list is open: the list ends it.
    if (!m_ended && !openList()) {
        m_ended = true;
        TaskEnd(m_task);
    }
    // Set even when a visible list owns the task, so the destructor will not end it later while
    // that list may still be open.
    m_ended = true;
    QDialog::done(result);
}

// Installed on every field and on the type combo. Enter moves to the next widget, F2 opens a
// field's picker, focus in shows the field's button, and focus out checks the field.
bool frmCancelTJ::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter is consumed here, so the default OK button is not pressed from inside a field.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            MoveFocusNext(static_cast<QWidget *>(watched), this);
            return true;
        }
        if (key == Qt::Key_F2 && field && m_buttons.contains(field)) {
            pressButton(field);
            return true;
        }
    }
    if (!field)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        if (QToolButton *b = m_buttons.value(field))
            b->show();
    } else if (event->type() == QEvent::FocusOut) {
        QToolButton *b = m_buttons.value(field);
        const QWidget *to = QApplication::focusWidget();
        // Another window (a message box among them) takes no check; OK
        // checks every field itself.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool elsewhere = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        // The check is skipped when the widget taking focus is the field's own button, Cancel or
        // OK. Cancel must close without it, and OK checks every field itself. A failed check
        // returns focus on a zero-delay timer, after the current focus change has finished, and
        // the button stays shown.
        if (!elsewhere && to != b && to != m_exit && to != m_ok && !checkField(field))
            QTimer::singleShot(0, field, [field] { field->setFocus(); });
        else if (b)
            b->hide();
    }
    return QDialog::eventFilter(watched, event);
}

// Empty text passes, meaning no condition. Otherwise the text is resolved to what the field should
// show: a counterparty, department or person name, or a normalized date. The field's text is
// replaced by that result. An empty result means nothing matched, and the field's own warning is
// shown. Amount fields and any other field pass unchecked.
bool frmCancelTJ::checkField(QLineEdit *field)
{
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return true;
    EngineContext ctx = SessionEngineContext();
    QString shown, message;
    if (field == m_dw) {
        shown = GetDwNameEx(ctx, text, 2);
        message = QStringLiteral("单位非法");
    } else if (field == m_dept) {
        shown = GetDepName(ctx, text, 0);
        message = QStringLiteral("部门非法");
    } else if (field == m_psn) {
        shown = GetPersonName(ctx, text, 0);
        message = QStringLiteral("业务员非法");
    } else if (field == m_date1 || field == m_date2) {
        shown = NormalizeDate(text, false);
        message = QStringLiteral("日期非法");
    } else {
        return true;
    }
    if (shown.isEmpty()) {
        ShowMsg(message, MsgStyle::Warning);
        return false;
    }
    field->setText(shown);
    return true;
}

// Date fields open a calendar that starts from the typed text. The other fields open the reference
// picker, whose kind depends on the field and, for the counterparty, on the side. An empty choice
// leaves the text as it was. Focus returns to the field either way, so leaving it later still runs
// the check.
void frmCancelTJ::pressButton(QLineEdit *field)
{
    QString chosen;
    if (field == m_date1 || field == m_date2) {
        KdCalendar calendar(this);
        calendar.SetCaption(QStringLiteral("操作日期"));
        calendar.SetDateSeparator(QStringLiteral("-"));
        calendar.SetStartDate(field->text());
        chosen = calendar.ShowDate(field);
    } else {
        const int kind = field == m_dw ? (gSession.isReceivables() ? 0 : 1) : field == m_dept ? 9 : 10;
        chosen = SelectRef(kind);
    }
    if (!chosen.isEmpty())
        field->setText(chosen);
    field->setFocus();
}

void frmCancelTJ::ok()
{
    // Checked again because focus-out checks are skipped when focus moves to OK or to another
    // window. The first bad field takes focus.
    for (QLineEdit *field : {m_dw, m_dept, m_psn, m_date1, m_date2}) {
        if (!checkField(field)) {
            field->setFocus();
            return;
        }
    }
    EngineContext ctx = SessionEngineContext();
    CancelOpFilter filter;
    // Codes are looked up from what the fields show; a text that names
    // nothing was refused above.
    if (!m_dw->text().trimmed().isEmpty())
        filter.dwCode = GetDwNameEx(ctx, m_dw->text().trimmed(), 1);
    if (!m_dept->text().trimmed().isEmpty())
        filter.deptCode = GetDepName(ctx, m_dept->text().trimmed(), 1);
    if (!m_psn->text().trimmed().isEmpty())
        filter.person = GetPersonName(ctx, m_psn->text().trimmed(), 1);
    // A reversed range is refused only when both ends read as valid dates.
    filter.from = TypedDate(m_date1->text());
    filter.to = TypedDate(m_date2->text());
    if (filter.from.isValid() && filter.to.isValid() && filter.from > filter.to) {
        ShowMsg(QStringLiteral("操作日期范围输入错误"), MsgStyle::Warning);
        m_date1->setFocus();
        return;
    }
    bool ok1 = false, ok2 = false;
    const Money from = Money::fromString(m_amount1->text().trimmed(), &ok1);
    const Money to = Money::fromString(m_amount2->text().trimmed(), &ok2);
    // an amount that does not read is refused, not dropped from the filter
    if (!ok1 || !ok2) {
        // Focus goes to the first amount that failed to read: amount2 only when amount1 read.
        ShowMsg(QStringLiteral("金额范围输入错误"), MsgStyle::Warning);
        (ok1 ? m_amount2 : m_amount1)->setFocus();
        return;
    }
    // A bound enters the filter only when its field has text, so an empty side leaves the range
    // open. The order check needs both bounds. Example: 500 and 100 are refused; 500 with an empty
    // second field means amounts from 500 upward.
    if (!m_amount1->text().trimmed().isEmpty())
        filter.amountFrom = from;
    if (!m_amount2->text().trimmed().isEmpty())
        filter.amountTo = to;
    if (filter.amountFrom && filter.amountTo && *filter.amountFrom > *filter.amountTo) {
        ShowMsg(QStringLiteral("金额范围输入错误"), MsgStyle::Warning);
        m_amount1->setFocus();
        return;
    }
    // An index outside m_types, such as -1 for an empty combo, falls back to document posting.
    const CancelOpType type = m_types.value(m_type->currentIndex(), CancelOpType::DocumentPosting);
    QVector<CancelOpRow> rows;
    // A query error leaves the dialog open with its conditions, ready for another try.
    try {
        rows = ListCancelOps(ctx, type, filter);
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Stop);
        return;
    }
    // The list is made visible before accept(), so done() finds it and leaves the task to it. A
    // list created here deletes itself on close and is flagged as its own window despite having a
    // parent. With no counterparty typed, the list's header shows 全部.
    hide();
    frmCancel *list = openList();
    if (!list) {
        list = new frmCancel(parentWidget());
        list->setAttribute(Qt::WA_DeleteOnClose);
        list->setWindowFlag(Qt::Window);
    }
    list->fill(type, m_type->currentText(), m_dw->text().trimmed().isEmpty() ? QStringLiteral("全部") : m_dw->text().trimmed(),
               rows);
    if (!list->isVisible())
        list->showMaximized();
    list->raise();
    accept();
}

// ---- frmCancel --------------------------------------------------------------

frmCancel::frmCancel(QWidget *parent) : QWidget(parent), m_task(cancelTask())
{
    setObjectName(QStringLiteral("frmCancel"));
    setWindowTitle(QStringLiteral("取消操作"));
    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("Toolbar1"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each toolbar command is wrapped, so a std::exception thrown inside it ends in an
    // internal-error warning rather than leaving the slot.
    const auto action = [&](const char *key, const QString &text, const std::function<void()> &run) {
        QAction *a = toolbar->addAction(text);
        a->setObjectName(QLatin1String(key));
        connect(a, &QAction::triggered, this, [this, run] {
            try {
                run();
            } catch (const std::exception &) {
                ShowMsg(QStringLiteral("内部错误"), MsgStyle::Warning);
            }
        });
    };
    action("All", QStringLiteral("全选"), [this] { selectAll(true); });
    action("None", QStringLiteral("全消"), [this] { selectAll(false); });
    action("Find", QStringLiteral("查询"), [this] { find(); });
    action("Ok", QStringLiteral("确认"), [this] { undoSelected(); });
    action("Help", QStringLiteral("帮助"), [this] { PressHelpKey(this); });
    // Closing a list that ok() created deletes it, and its destructor then ends the task.
    action("Cancel", QStringLiteral("退出"), [this] { close(); });

    auto *band = new QWidget(this);
    band->setObjectName(QStringLiteral("Picture1"));
    auto *title = new QLabel(QStringLiteral("取消操作"), band);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    m_type = new QLabel(band);
    m_type->setObjectName(QStringLiteral("lblType"));
    auto *dwLabel = new QLabel(gSession.isReceivables() ? QStringLiteral("客    户：") : QStringLiteral("供 应 商："), band);
    dwLabel->setObjectName(QStringLiteral("lbl"));
    m_dw = new QLabel(band);
    m_dw->setObjectName(QStringLiteral("lblDw"));
    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("操作类型："), band));
    line->addWidget(m_type);
    line->addSpacing(40);
    line->addWidget(dwLabel);
    line->addWidget(m_dw);
    line->addStretch();
    auto *bandLayout = new QVBoxLayout(band);
    bandLayout->addWidget(title);
    bandLayout->addLayout(line);

    m_grid = new SuperGrid(this);
    m_grid->setObjectName(QStringLiteral("SuperGrid1"));
    m_grid->SetReadOnly(true);
    m_grid->SetCols(9);
    m_grid->SetFixedCols(0);
    m_grid->SetRows(1);
    m_grid->SetFixedRows(1);
    m_grid->SetSelectionMode(1);
    m_grid->SetFormatString(gSession.isReceivables()
                                ? QStringLiteral("^cCancelNo|^ 选择标志 |^   单据类型   |^   单 据 号   |^  日    期  "
                                                 "|^   客    户   |^     金    额     |^   部    门   |^   业 务 员   ")
                                : QStringLiteral("^cCancelNo|^ 选择标志 |^   单据类型   |^   单 据 号   |^  日    期  "
                                                 "|^   供 应 商   |^     金    额     |^   部    门   |^   业 务 员   "));
    // Column 0 stays at width 0 because it only carries the cancel number. fill() sets the id
    // column's width again on each call.
    const int widths[] = {0, 1000, 1500, 1400, 1300, 2600, 1600, 1400, 1200};
    for (int col = 0; col < 9; ++col) {
        m_grid->SetColWidth(col, widths[col]);
        m_grid->SetFixedAlignment(col, 4);
    }
    for (int col : {ColType, ColId, ColDw, ColDept, ColPerson})
        m_grid->SetColAlignment(col, 1);
    m_grid->SetColAlignment(ColMark, 4);
    m_grid->SetColAlignment(ColDate, 4);
    m_grid->SetColAlignment(ColAmount, 7);
    // Double-clicking a row toggles its mark; toggle() ignores the header row.
    connect(m_grid, &GridBase::DblClick, this, [this](int row, int) { toggle(row); });
    addKeys(toolbar);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->addWidget(toolbar);
    layout->addWidget(band);
    layout->addWidget(m_grid, 1);
    resize(900, 560);
}

// Ends the task unconditionally, because a visible list owns it. That includes the case where the
// dialog opened from find() left the task alone.
frmCancel::~frmCancel()
{
    TaskEnd(m_task);
}

// Replaces the whole list, rebuilding m_rows and the grid together so that grid row r keeps
// pointing at m_rows[r - 1]. For document-posting types the id column is shown and the type column
// names the voucher type. For other types the id column is hidden at width 0 and the type column
// names the process style.
void frmCancel::fill(CancelOpType type, const QString &typeText, const QString &dwText, const QVector<CancelOpRow> &rows)
{
    EngineContext ctx = SessionEngineContext();
    m_rows = rows;
    m_type->setText(typeText);
    m_dw->setText(dwText);
    const bool documents = IsDocumentPostingType(type);
    m_grid->SetRedraw(false);
    m_grid->SetRows(1);
    m_grid->SetColWidth(ColId, documents ? 1400 : 0);
    for (const CancelOpRow &row : rows) {
        const QStringList cells{row.cancelNo,
                                QString(),
                                GetVouchTypeName(ctx, documents ? row.vouchType : row.procStyle, 0),
                                documents ? row.vouchId : QString(),
                                row.date.toString(QStringLiteral("yyyy-MM-dd")),
                                GetDwName(ctx, row.dwCode),
                                amountText(row.amount),
                                GetDepNameByCode(ctx, row.deptCode),
                                GetPersonNameByCode(ctx, row.person)};
        // Cells are tab-joined, and their order must match the Column enum.
        m_grid->AddItem(cells.join(QLatin1Char('\t')));
    }
    if (m_grid->Rows() > 1)
        m_grid->SetRow(1);   // keys mark from the first operation
    m_grid->SetRedraw(true);
    m_grid->setFocus();
}

// The toolbar takes no focus: its commands and the row mark by keys too.
void frmCancel::addKeys(QToolBar *toolbar)
{
    const ToolButtonKey keys[] = {
        {"All", QKeySequence(Qt::ALT | Qt::Key_A)}, {"None", QKeySequence(Qt::ALT | Qt::Key_C)},
        {"Find", QKeySequence(Qt::Key_F5)},         {"Ok", QKeySequence(Qt::Key_F6)},
        {"Cancel", QKeySequence(Qt::Key_Escape)},
    };
    SetToolButtonKeys(toolbar, keys);
    // Space with no modifier toggles the current row. The code is set to 0 so the grid does
    // nothing more with the key.
    connect(m_grid, &GridBase::KeyDown, this, [this](int &code, int shift) {
        if (code == Qt::Key_Space && shift == 0) {
            toggle(m_grid->Row());
            code = 0;
        }
    });
}

// Overwrites every data row's mark, including any OK or X left on rows by an interrupted undo.
void frmCancel::selectAll(bool selected)
{
    for (int row = 1; row < m_grid->Rows(); ++row)
        m_grid->SetTextMatrix(row, ColMark, selected ? QStringLiteral("Y") : QString());
}

// Row 0 is the header, and rows past the end are ignored. Any non-empty mark is cleared; an empty
// one becomes Y.
void frmCancel::toggle(int row)
{
    if (row < 1 || row >= m_grid->Rows())
        return;
    m_grid->SetTextMatrix(row, ColMark, m_grid->TextMatrix(row, ColMark).isEmpty() ? QStringLiteral("Y") : QString());
}

// Opens the condition dialog modally. Because this list is visible, the dialog's OK refills this
// same list, and closing the dialog leaves the task running.
void frmCancel::find()
{
    frmCancelTJ dialog(parentWidget());
    ModalSeam::execDialog(&dialog);
}

void frmCancel::undoSelected()
{
    const bool ar = gSession.isReceivables();
    const QString lockType = ar ? QStringLiteral("90") : QStringLiteral("91");
    const QString station = GetStationName();
    int selected = 0;
    QStringList failures;
    // Walks bottom-up, as the removal pass below does, so grid rows and m_rows indices stay
    // matched. Every non-empty mark counts as selected.
    for (int row = m_grid->Rows() - 1; row >= 1; --row) {
        if (m_grid->TextMatrix(row, ColMark).isEmpty())
            continue;
        const CancelOpRow &op = m_rows.at(row - 1);
        // A fresh context for each row keeps one row's messages out of the next row's failure
        // line.
        EngineContext ctx = SessionEngineContext();
        // The code is kept with the row: names need not be unique.
        if (!LockVouchID(ctx, lockType, m_type->text(), gSession.cUserName, station, op.dwCode)) {
            // With no messages from the lock call, the refusal text is built from the counterparty
            // name shown in the grid. Otherwise the lock call's own messages are shown.
            if (ctx.messages.isEmpty()) {
                const QString name = m_grid->TextMatrix(row, ColDw);
                ShowMsg(VouchLockRefusal(ctx,
                                         (ar ? QStringLiteral("客户'") : QStringLiteral("供应商'")) + name
                                             + QStringLiteral("'已被锁定！"),
                                         lockType, op.dwCode),
                        MsgStyle::Warning);
            } else {
                ShowMessages(ctx.messages);
            }
            // The rows done so far keep their marks; the rest their selection.
            if (selected > 0)
                ShowMsg(undoSummary(selected, failures), MsgStyle::Information);
            // Returns before the removal pass. Rows already processed keep their OK or X marks and
            // stay in the grid, and unvisited rows keep Y.
            return;
        }
        ++selected;
        const bool undone = UndoProcess(ctx, op.procStyle, op.cancelNo);
        // The lock is released whether or not the undo worked.
        UnLockVouchID(ctx, lockType, op.dwCode);
        if (!undone)
            failures << failureLine(row, ctx.messages);
        // OK and X mark processed rows only until the pass below. X rows are unmarked and stay; OK
        // rows leave both the grid and m_rows.
        m_grid->SetTextMatrix(row, ColMark, undone ? QStringLiteral("OK") : QStringLiteral("X"));
    }
    // Removing rows from the bottom keeps the indices of rows not yet visited valid. Example:
    // removing grid row 3 removes m_rows[2], and rows 1 and 2 still match m_rows[0] and m_rows[1].
    for (int row = m_grid->Rows() - 1; row >= 1; --row) {
        const QString mark = m_grid->TextMatrix(row, ColMark);
        if (mark == QLatin1String("X")) {
            m_grid->SetTextMatrix(row, ColMark, QString());
        } else if (mark == QLatin1String("OK")) {
            m_grid->RemoveItem(row);
            m_rows.removeAt(row - 1);
        }
    }
    if (selected > 0)
        ShowMsg(undoSummary(selected, failures), MsgStyle::Information);
}

// Drains the log. The line reads type, id (only when shown), counterparty and trimmed amount, then
// the reasons joined by '；'. Example: messages A and B give "type id name 1,200.00：A；B".
QString frmCancel::failureLine(int row, MessageLog &log) const
{
    QStringList reasons;
    for (const EngineMessage &msg : log.takeAll())
        reasons << msg.text;
    // Refused without a word: someone else undid it meanwhile.
    if (reasons.isEmpty())
        reasons << QStringLiteral("此处理未发现或已被其他人取消。");
    QStringList what{m_grid->TextMatrix(row, ColType)};
    if (!m_grid->TextMatrix(row, ColId).isEmpty())
        what << m_grid->TextMatrix(row, ColId);
    what << m_grid->TextMatrix(row, ColDw) << m_grid->TextMatrix(row, ColAmount).trimmed();
    return what.join(QLatin1Char(' ')) + QStringLiteral("：") + reasons.join(QStringLiteral("；"));
}

// Three count lines, with successes computed as selected minus failures. Example: 5 selected with
// 2 failures reads 5, 3 and 2.
QString frmCancel::undoSummary(int selected, const QStringList &failures)
{
    QStringList lines{QStringLiteral("本次取消操作选中[%1]笔").arg(selected),
                      QStringLiteral("本次取消操作成功[%1]笔").arg(selected - failures.size()),
                      QStringLiteral("本次取消操作未成功[%1]笔").arg(failures.size())};
    if (!failures.isEmpty()) {
        lines << QString() << QStringLiteral("未成功的操作及原因：");
        // A box the screen can hold; the rows stay in the list, unselected.
        const int shown = qMin<int>(failures.size(), 15);
        lines << failures.mid(0, shown);
        if (failures.size() > shown)
            lines << QStringLiteral("……另有%1笔未成功，仍留在列表中。").arg(failures.size() - shown);
    }
    return lines.join(QLatin1Char('\n'));
}
