/*
 * Base for query condition dialogs. The add* helpers place labels, fields and "..." buttons in one
 * grid, and eventFilter adds F2 for a field's button, the Enter cycle, and a date check when a
 * registered date field loses focus. buildCommonFields lays out the fields most queries share into
 * a CommonFields. checkCommonFields validates them and stops at the first refusal, and
 * readCommonFields copies them into QueryConditions. A field must be added before its button, and
 * addOkCancel must run before refuse or beginQueryTask can re-enable OK.
 */
#include "queriesui/querydialog.h"

#include "common/archivelookups.h"
#include "common/dates.h"
#include "common/sessioncontext.h"
#include "common/values.h"
#include "commonui/clstask.h"
#include "commonui/combos.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "commonui/sessionengine.h"
#include "kit/kddatabase.h"
#include "platform/controls/kdcalendar.h"
#include "platform/kdlogin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QueryDialog::QueryDialog(const QString &name, const QString &caption, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(name);
    setWindowTitle(caption);
    // The grid comes first in a vertical layout; addOkCancel later casts layout() back to
    // QVBoxLayout and relies on this.
    auto *layout = new QVBoxLayout(this);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(6);
    layout->addLayout(m_grid);
}

QLabel *QueryDialog::addLabel(int row, int col, const QString &caption)
{
    auto *label = new QLabel(caption, this);
    m_grid->addWidget(label, row, col);
    return label;
}

// The edit gets a row box of its own so that addButton can find it and put a button beside it. The
// filter serves F2, Enter and the date check on focus out.
QLineEdit *QueryDialog::addEdit(int row, int col, const QString &name, int span)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMinimumWidth(110);
    edit->installEventFilter(this);
    auto *box = new QHBoxLayout;
    box->setSpacing(1);
    box->addWidget(edit);
    m_grid->addLayout(box, row, col, 1, span);
    return edit;
}

QComboBox *QueryDialog::addCombo(int row, int col, const QString &name, int span)
{
    auto *combo = new QComboBox(this);
    combo->setObjectName(name);
    combo->setMinimumWidth(110);
    combo->installEventFilter(this);
    m_grid->addWidget(combo, row, col, 1, span);
    return combo;
}

QCheckBox *QueryDialog::addCheck(int row, int col, const QString &name, const QString &caption)
{
    auto *check = new QCheckBox(caption, this);
    check->setObjectName(name);
    check->installEventFilter(this);
    m_grid->addWidget(check, row, col);
    return check;
}

// The names get suffixes 1 and 2, so "EdtDj" becomes EdtDj1 and EdtDj2. The range fills columns 0
// to 3 of the row.
void QueryDialog::addRange(int row, const QString &caption, const QString &name, QLineEdit *&first,
                           QLineEdit *&second)
{
    addLabel(row, 0, caption);
    first = addEdit(row, 1, name + QLatin1Char('1'));
    addLabel(row, 2, QStringLiteral("到"));
    second = addEdit(row, 3, name + QLatin1Char('2'));
}

// The button takes no focus, so Tab and the Enter cycle pass over it; F2 on the field reaches it
// through m_buttons.
QToolButton *QueryDialog::addButton(QLineEdit *field, const QString &name, std::function<void()> click)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(QStringLiteral("..."));
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedWidth(22);
    connect(button, &QToolButton::clicked, this, std::move(click));
    // The field's own row box holds it, right beside the field.
    for (int i = 0; i < m_grid->count(); ++i)
        if (auto *box = qobject_cast<QHBoxLayout *>(m_grid->itemAt(i)->layout()); box && box->indexOf(field) >= 0)
            box->addWidget(button);
    m_buttons.insert(field, button);
    return button;
}

QToolButton *QueryDialog::addRefButton(QLineEdit *field, const QString &name, int kind)
{
    return addButton(field, name, [this, field, kind] {
        field->setText(SelectRef(kind));
        field->setFocus();
    });
}

// Registers the field as a date field, so focus out also checks it, not only the picker.
QToolButton *QueryDialog::addCalendarButton(QLineEdit *field, const QString &name, const QString &title)
{
    markDateField(field);
    return addButton(field, name, [this, field, title] { pickDate(field, title); });
}

void QueryDialog::markDateField(QLineEdit *field)
{
    m_dates << field;
}

void QueryDialog::setEnterCycle(const QList<QWidget *> &cycle)
{
    m_cycle = cycle;
    // Tab follows the same order. Enter on the last widget wraps to the first in eventFilter.
    for (int i = 0; i + 1 < cycle.size(); ++i)
        setTabOrder(cycle.at(i), cycle.at(i + 1));
    for (QWidget *widget : cycle)
        widget->installEventFilter(this);   // a filter installed twice still runs once
}

void QueryDialog::addOkCancel(const QString &okName, const QString &cancelName, const QString &okText,
                              const QString &cancelText)
{
    m_ok = new QPushButton(okText, this);
    m_ok->setObjectName(okName);
    // Enter on a field outside the cycle, or on OK itself, confirms.
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(cancelText, this);
    cancel->setObjectName(cancelName);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_ok);
    row->addWidget(cancel);
    static_cast<QVBoxLayout *>(layout())->addSpacing(6);
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
}

bool QueryDialog::GetAccInfo(int index, QVariant &value)
{
    // Only request 120 is served, and only with a login that has an account database.
    if (index != 120 || !goLogin || !goLogin->AccountDb())
        return false;
    // An Int asks for the user count. A QVariantList is filled with one row per user, up to the
    // length it already has, each row as [id, name, dept, false]. Any other type is refused.
    const bool asCount = value.typeId() == QMetaType::Int;
    if (!asCount && value.typeId() != QMetaType::QVariantList)
        return false;
    // The side's own rights (the side flag, not a fixed "AP"), and the
    // account's administrators once.
    KdReader r = goLogin->AccountDb()->Query(
        QStringLiteral("SELECT t1.cUser_Id, t1.cUser_Name, t1.cDept FROM kdsystem.Zy_User t1"
                       " JOIN kdsystem.Zy_HoldAuth t2 ON t2.cUser_Id = t1.cUser_Id"
                       " WHERE t2.cAcc_Id = ? AND ((SUBSTR(t2.cAuth_Id, 1, 2) = ? AND t2.iYear = ?) OR t2.cAuth_Id = 'Admin')"
                       " GROUP BY t1.cUser_Id, t1.cUser_Name, t1.cDept ORDER BY t1.cUser_Id"),
        {goLogin->cAccId(), gSession.cFlag, goLogin->cIYear().toInt()});
    QVariantList rows;
    while (r.Next())
        rows << QVariant(QVariantList{r.Text(QStringLiteral("cUser_Id")), r.Text(QStringLiteral("cUser_Name")),
                                      r.Text(QStringLiteral("cDept")), false});
    if (asCount) {
        value = int(rows.size());
    } else {
        QVariantList target = value.toList();
        for (int i = 0; i < target.size() && i < rows.size(); ++i)
            target[i] = rows.at(i);
        value = target;
    }
    return true;
}

void QueryDialog::fillOperators(QComboBox *first, QComboBox *second)
{
    // A blank first entry lets listEntry read index 0 as no filter.
    first->addItem(QString());
    second->addItem(QString());
    QVariant count = 0;
    if (!GetAccInfo(120, count) || count.toInt() <= 0)
        return;
    // The second call needs a list already sized to the count from the first call; each row's
    // element 1 is the user name.
    QVariant rows = QVariantList(count.toInt(), QVariant(QVariantList(4)));
    GetAccInfo(120, rows);
    for (const QVariant &row : rows.toList()) {
        const QString name = row.toList().value(1).toString();
        first->addItem(name);
        second->addItem(name);
    }
    // Index -1 shows nothing selected, and listEntry reads it as empty.
    first->setCurrentIndex(-1);
    second->setCurrentIndex(-1);
}

QPoint QueryDialog::buildCommonFields(CommonFields &f, const QString &typeClass, const QString &typeFlag,
                                      const QString &checkCaption, OwnField own)
{
    const bool ar = gSession.cFlag == QLatin1String("AR");
    addLabel(0, 0, QStringLiteral("单据类型"));
    f.Combtype = addCombo(0, 1, QStringLiteral("Combtype"));
    f.Combtype->addItem(QStringLiteral("所有类型"));
    {
        KdReader r = gSession.oDB->Query(QStringLiteral("SELECT cTypeName FROM Ap_VouchType WHERE cTypeClass = ?"
                                                        " AND cFlag = ? AND cTypeName IS NOT NULL ORDER BY cTypeCode"),
                                         {typeClass, typeFlag});
        while (r.Next())
            f.Combtype->addItem(r.Text(QStringLiteral("cTypeName")));
    }
    addLabel(0, 2, QStringLiteral("币种"));
    f.CombExch = addCombo(0, 3, QStringLiteral("CombExch"));
    f.CombExch->addItem(QString());
    FillExchCombo(f.CombExch, 0);
    // A blank entry is added before FillExchCombo, and the index is reset to -1.
    f.CombExch->setCurrentIndex(-1);
    addRange(1, QStringLiteral("单据编号"), QStringLiteral("EdtDj"), f.EdtDj1, f.EdtDj2);
    addRange(2, QStringLiteral("金额范围"), QStringLiteral("EdtJe"), f.EdtJe1, f.EdtJe2);
    addRange(3, QStringLiteral("余额范围"), QStringLiteral("EdtYe"), f.EdtYe1, f.EdtYe2);
    addRange(4, QStringLiteral("单据日期"), QStringLiteral("EdtDate"), f.EdtDate1, f.EdtDate2);
    addCalendarButton(f.EdtDate1, QStringLiteral("CmdDate1"), QStringLiteral("起始日期"));
    addCalendarButton(f.EdtDate2, QStringLiteral("CmdDate2"), QStringLiteral("截止日期"));
    addLabel(5, 0, ar ? QStringLiteral("客   户") : QStringLiteral("供 应 商"));
    f.EdtDW = addEdit(5, 1, QStringLiteral("EdtDW"));
    addRefButton(f.EdtDW, QStringLiteral("CmdDW"), ar ? 0 : 1);
    // Cells are (column, row). BesideCounterparty puts the caller's own field at (3, 5) and the
    // department at (1, 6); otherwise the two are swapped. The caller's cell is returned so it can
    // add its own field there.
    const QPoint ownCell = own == OwnField::BesideCounterparty ? QPoint(3, 5) : QPoint(1, 6);
    const QPoint deptCell = own == OwnField::BesideCounterparty ? QPoint(1, 6) : QPoint(3, 5);
    addLabel(deptCell.y(), deptCell.x() - 1, QStringLiteral("部    门"));
    f.EdtBM = addEdit(deptCell.y(), deptCell.x(), QStringLiteral("EdtBM"));
    addRefButton(f.EdtBM, QStringLiteral("CmdBM"), 9);
    addLabel(6, 2, QStringLiteral("业 务 员"));
    f.EdtYWY = addEdit(6, 3, QStringLiteral("EdtYWY"));
    addRefButton(f.EdtYWY, QStringLiteral("CmdYWY"), 10);
    addLabel(7, 0, QStringLiteral("制 单 人"));
    f.EdtCZY = addCombo(7, 1, QStringLiteral("EdtCZY"));
    addLabel(7, 2, checkCaption);
    f.EdtSHR = addCombo(7, 3, QStringLiteral("EdtSHR"));
    fillOperators(f.EdtCZY, f.EdtSHR);
    // Selects "所有类型" last, which readCommonFields treats as no type filter.
    f.Combtype->setCurrentIndex(0);
    return ownCell;
}

bool QueryDialog::checkCommonFields(const CommonFields &f)
{
    EngineContext ctx = SessionEngineContext();
    const QString dw = ctx.isReceivables() ? QStringLiteral("客户") : QStringLiteral("供应商");
    // && stops at the first failing check, so only one message is shown and focus lands on that
    // field. Valid codes are written back in their normalised form.
    return checkDate(f.EdtDate1) && checkDate(f.EdtDate2)
        && checkCode(f.EdtDW, [&](const QString &t) { return GetDwNameEx(ctx, t, 1); }, dw + QStringLiteral("非法！"))
        && checkCode(f.EdtBM, [&](const QString &t) { return GetDepName(ctx, t, 1); }, QStringLiteral("部门非法！"))
        && checkCode(f.EdtYWY, [&](const QString &t) { return GetPersonName(ctx, t, 1); },
                     QStringLiteral("业务员非法！"))
        && checkAmount(f.EdtJe1) && checkAmount(f.EdtJe2) && checkAmount(f.EdtYe1) && checkAmount(f.EdtYe2);
}

void QueryDialog::readCommonFields(const CommonFields &f, QueryConditions &c) const
{
    // Index 0 ("所有类型") leaves cVouchType as it was.
    if (f.Combtype->currentIndex() > 0)
        c.cVouchType = GetVouchTypeName(SessionEngineContext(), f.Combtype->currentText(), 1);
    c.cExchName = listEntry(f.CombExch);
    c.cVouchID1 = f.EdtDj1->text();
    c.cVouchID2 = f.EdtDj2->text();
    c.dDate1 = dateOf(f.EdtDate1);
    c.dDate2 = dateOf(f.EdtDate2);
    c.cDwCode = f.EdtDW->text();
    c.cDeptCode = f.EdtBM->text();
    c.cPerson = f.EdtYWY->text();
    c.cOperator = listEntry(f.EdtCZY);
    c.cCheckMan = listEntry(f.EdtSHR);
    c.amount1 = f.EdtJe1->text();
    c.amount2 = f.EdtJe2->text();
    c.balance1 = f.EdtYe1->text();
    c.balance2 = f.EdtYe2->text();
}

// Always returns false, so the checks can end with "|| refuse(...)". It also re-enables OK when
// there is one.
bool QueryDialog::refuse(QWidget *field, const QString &message)
{
    ShowMsg(message, MsgStyle::Information);
    field->setFocus();
    if (m_ok)
        m_ok->setEnabled(true);
    return false;
}

bool QueryDialog::checkDate(QLineEdit *field)
{
    // An empty date passes. Otherwise the field takes the normalised text; an invalid date empties
    // the field before it is refused.
    if (field->text().isEmpty())
        return true;
    const QString date = NormalizeDate(field->text(), false);
    field->setText(date);
    return !date.isEmpty() || refuse(field, QStringLiteral("日期非法！"));
}

bool QueryDialog::checkCode(QLineEdit *field, const std::function<QString(const QString &)> &normalize,
                            const QString &message)
{
    if (field->text().isEmpty())
        return true;
    const QString code = normalize(field->text());
    field->setText(code);
    return !code.isEmpty() || refuse(field, message);
}

bool QueryDialog::checkAmount(QLineEdit *field)
{
    // An empty amount passes; any other text must satisfy IsNumText.
    return field->text().isEmpty() || IsNumText(field->text()) || refuse(field, QStringLiteral("金额非法！"));
}

bool QueryDialog::beginQueryTask(const QString &code)
{
    // Ends the side's three query tasks first; with flag "AP" these are AP060101 to AP060103. Then
    // it begins flag plus code. A failure re-enables OK and returns false.
    for (const char *task : {"060101", "060102", "060103"})
        TaskEnd(gSession.cFlag + QLatin1String(task));
    if (TaskBegin(gSession.cFlag + code, true))
        return true;
    if (m_ok)
        m_ok->setEnabled(true);
    return false;
}

QDate QueryDialog::dateOf(const QLineEdit *field)
{
    return TypedDate(field->text());
}

QString QueryDialog::listEntry(const QComboBox *combo)
{
    // Index 0 (the blank entry) and -1 both give an empty string, meaning no filter.
    return combo->currentIndex() > 0 ? combo->currentText() : QString();
}

QString QueryDialog::loginDateMessage()
{
    return QStringLiteral("输入的日期必须小于等于当前业务日期！\r\r请输入新的日期。( <= %1 )")
        .arg(QLocale().toString(gSession.dLoginDate, QLocale::ShortFormat));
}

void QueryDialog::leaveDateField(QLineEdit *field)
{
    // m_checkingDate stops a second run while the message box and setFocus below may cause another
    // focus out on the same field.
    if (field->text().isEmpty() || m_checkingDate)
        return;
    m_checkingDate = true;
    const QString date = NormalizeDate(field->text(), false);
    if (date.isEmpty()) {
        ShowMsg(QStringLiteral("请输入正确的日期！"), MsgStyle::Warning);
        field->clear();
        field->setFocus();
    } else if (TypedDate(date) > gSession.dLoginDate) {
        ShowMsg(loginDateMessage(), MsgStyle::Warning);
        field->setText(ShownDateText(gSession.dLoginDate));
        field->setFocus();
    } else {
        field->setText(date);
    }
    m_checkingDate = false;
}

void QueryDialog::pickDate(QLineEdit *field, const QString &title)
{
    // Each pass opens a new calendar starting from the field's text. The loop ends when the chosen
    // date is invalid, for example empty, or not after the login date.
    for (;;) {
        KdCalendar calendar(this);
        calendar.SetCaption(title);
        calendar.SetDateSeparator(QStringLiteral("-"));
        calendar.SetStartDate(field->text());
        const QString text = calendar.ShowDate(field);
        field->setText(text);
        const QDate date = TypedDate(text);
        if (!date.isValid() || date <= gSession.dLoginDate)
            break;
        ShowMsg(loginDateMessage(), MsgStyle::Warning);
    }
    field->setFocus();
}

bool QueryDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // F2 works only on a line edit that has a button.
        if (key == Qt::Key_F2 && field && m_buttons.contains(field)) {
            m_buttons.value(field)->click();
            return true;
        }
        const int at = m_cycle.indexOf(qobject_cast<QWidget *>(watched));
        // Enter walks the fields and, on a push button of the cycle, presses
        // it; a check box of the cycle is passed, not ticked.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && at >= 0) {
            if (auto *button = qobject_cast<QPushButton *>(watched)) {
                button->click();
                return true;
            }
            // Enter on a widget of the cycle moves focus to the next one, wrapping with the
            // modulo. On a push button of the cycle, Enter clicks it instead.
            m_cycle.at((at + 1) % m_cycle.size())->setFocus();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && field && m_dates.contains(field)) {
        // The focus-out event is still passed on after the date check.
        leaveDateField(field);
    }
    return QDialog::eventFilter(watched, event);
}
