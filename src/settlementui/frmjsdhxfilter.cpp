/*
 * Collects filter values for a counterparty's open documents and turns them into a ViewCondition.
 * The constructor lays out an invoice-type combo and four from–to pairs and installs the dialog as
 * event filter on each of them. eventFilter then blocks certain characters, shows a shared "..."
 * button beside the focused field and checks dates when a date field loses focus. That button
 * opens a calendar or a selection list for the field it was last placed beside. OK stores
 * buildCondition's result in strSql and sets blnOk; Cancel empties strSql and clears blnOk.
 */
#include "settlementui/frmjsdhxfilter.h"

#include "common/dates.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "commonui/selectref.h"
#include "platform/controls/kdcalendar.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

frmJSDHxFilter::frmJSDHxFilter(bool receivables, QWidget *parent) : QDialog(parent), m_receivables(receivables)
{
    setObjectName(QStringLiteral("frmJSDHxFilter"));
    setWindowTitle(QStringLiteral("过滤"));
    auto *note = new QLabel(QStringLiteral("    提示：因为数据量较大，只能显示部分未核销数据，您可以输入过滤条件，点击确定按钮，"
                                           "过滤出满足条件的数据。如果点击取消按钮，那么结算窗口中列出的是能够最多显示的数据。"),
                            this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);

    auto *grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("发票类型"), this), row, 0);
    m_billType = new QComboBox(this);
    m_billType->setObjectName(QStringLiteral("cboBillType"));
    m_billType->addItems({QString(), QStringLiteral("普通发票"), QStringLiteral("专用发票")});
    // The receivables side opens on its ordinary invoices; the payables
    // side on every invoice type.
    m_billType->setCurrentIndex(receivables ? 1 : 0);
    grid->addWidget(m_billType, row, 1);
    // Adds one labelled row with a from edit in column 1, a dash in column 2 and a to edit in
    // column 3; the object names end in 0 and 1, such as txtDate0 and txtDate1.
    const auto pair = [&](const QString &caption, const QString &name, QLineEdit **fields) {
        ++row;
        grid->addWidget(new QLabel(caption, this), row, 0);
        for (int i = 0; i < 2; ++i) {
            fields[i] = new QLineEdit(this);
            fields[i]->setObjectName(QStringLiteral("%1%2").arg(name).arg(i));
            fields[i]->setMinimumWidth(120);
            fields[i]->installEventFilter(this);
            grid->addWidget(fields[i], row, i == 0 ? 1 : 3);
        }
        grid->addWidget(new QLabel(QStringLiteral("—"), this), row, 2);
    };
    pair(QStringLiteral("单据日期"), QStringLiteral("txtDate"), m_date);
    pair(QStringLiteral("部    门"), QStringLiteral("txtDepartment"), m_dept);
    pair(QStringLiteral("业 务 员"), QStringLiteral("txtEmployee"), m_person);
    pair(QStringLiteral("单 据 号"), QStringLiteral("txtBillCode"), m_code);
    // The combo is filtered too, so the character block applies to it, but its focus events are
    // ignored because it is not a line edit.
    m_billType->installEventFilter(this);
    m_ref = new QToolButton(this);
    m_ref->setObjectName(QStringLiteral("cmdRef"));
    m_ref->setText(QStringLiteral("..."));
    // Taking no focus means a click leaves the focus in the field, so no FocusOut date check runs
    // and m_refField still names that field.
    m_ref->setFocusPolicy(Qt::NoFocus);
    m_ref->hide();
    connect(m_ref, &QToolButton::clicked, this, &frmJSDHxFilter::pressRef);

    auto *okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName(QStringLiteral("cmdOk"));
    okButton->setDefault(true);
    auto *cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cmdCancel"));
    connect(okButton, &QPushButton::clicked, this, &frmJSDHxFilter::ok);
    connect(cancelButton, &QPushButton::clicked, this, &frmJSDHxFilter::cancel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    // Tab order follows the grid top to bottom and left to right, then the two buttons.
    QWidget *chain[] = {m_billType, m_date[0], m_date[1], m_dept[0], m_dept[1], m_person[0], m_person[1],
                        m_code[0], m_code[1], okButton, cancelButton};
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        setTabOrder(chain[i], chain[i + 1]);
}

ViewCondition frmJSDHxFilter::buildCondition() const
{
    ViewCondition c;
    const int type = m_billType->currentIndex();
    // Index 0 is the blank entry and adds no type condition; entries 1 and 2 map to different
    // codes on each side.
    if (type > 0) {
        const bool ordinary = type == 1;
        const QString code = m_receivables ? (ordinary ? QStringLiteral("27") : QStringLiteral("26"))
                                           : (ordinary ? QStringLiteral("02") : QStringLiteral("01"));
        c.add(QStringLiteral("v.cVouchType = ?"), {code});
    }
    // Each filled edit adds one condition, the from edit with >= and the to edit with <=. A blank
    // from and a to of "05" in the department pair give only v.cDeptCode <= ? with "05". Blank or
    // space-only edits are skipped.
    const auto range = [&](QLineEdit *const *fields, const QString &column, bool trim, bool date) {
        for (int i = 0; i < 2; ++i) {
            const QString text = fields[i]->text();
            if (text.trimmed().isEmpty())
                continue;
            const QString op = i == 0 ? QStringLiteral(">=") : QStringLiteral("<=");
            // Only the document-number pair is trimmed; dates are converted from the untrimmed
            // text.
            QVariant value = trim ? QVariant(text.trimmed()) : QVariant(text);
            if (date)
                value = TypedDate(text);
            c.add(QStringLiteral("v.%1 %2 ?").arg(column, op), {value});
        }
    };
    range(m_date, QStringLiteral("dVouchDate"), false, true);
    range(m_dept, QStringLiteral("cDeptCode"), false, false);
    range(m_person, QStringLiteral("cPerson"), false, false);
    range(m_code, QStringLiteral("cVouchID"), true, false);
    return c;
}

void frmJSDHxFilter::ok()
{
    // The condition is stored and blnOk set before accept, and only after buildCondition has
    // returned.
    RunShowingErrors([this] {
        strSql = buildCondition();
        blnOk = true;
        accept();
    });
}

void frmJSDHxFilter::cancel()
{
    strSql = ViewCondition();
    blnOk = false;
    reject();
}

bool frmJSDHxFilter::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    // Returning true swallows the key for every watched widget, including the combo.
    if (event->type() == QEvent::KeyPress) {
        // No quote or wildcard gets into a condition.
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (text == QLatin1String("'") || text == QLatin1String("&") || text == QLatin1String("%"))
            return true;
    } else if (field && event->type() == QEvent::FocusIn) {
        // The document-number edits never show the reference button.
        if (field != m_code[0] && field != m_code[1])
            showRefButton(field);
    } else if (field && event->type() == QEvent::FocusOut && (field == m_date[0] || field == m_date[1])) {
        // After the warning, a non-blank date that cannot be normalised is cleared and takes the
        // focus back.
        if (!field->text().trimmed().isEmpty() && NormalizeDate(field->text(), false).isEmpty()) {
            ShowMsg(QStringLiteral("请输入正确的日期！"), MsgStyle::Warning);
            field->clear();
            field->setFocus();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmJSDHxFilter::showRefButton(QLineEdit *field)
{
    m_refField = field;
    const QRect g = field->geometry();
    // Sits just right of the field, square, with the field's height.
    m_ref->setGeometry(g.right() + 1, g.top(), g.height(), g.height());
    m_ref->show();
    m_ref->raise();
}

void frmJSDHxFilter::pressRef()
{
    QLineEdit *field = m_refField;
    // Nothing happens until the button has been placed beside a field.
    if (!field)
        return;
    if (field == m_date[0] || field == m_date[1]) {
        KdCalendar calendar(this);
        calendar.SetCaption(field == m_date[0] ? QStringLiteral("起始日期") : QStringLiteral("结束日期"));
        calendar.SetStartDate(field->text());
        field->setText(calendar.ShowDate(field));
    } else {
        // Department edits use selection list 9; the only others that reach here, the salesperson
        // edits, use 10.
        const int kind = (field == m_dept[0] || field == m_dept[1]) ? 9 : 10;
        field->setText(SelectRefEx(kind, field->text(), {}, {}, 0, nullptr, false));
    }
    // Focus returns to the field, where the next FocusOut checks a picked date.
    field->setFocus();
}
