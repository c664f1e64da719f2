/*
 * Builds the bad-debt dialogs' fields on one owner widget and holds the helpers those dialogs
 * share. Every edit and combo gets the shared event filter. Every reference button is hidden,
 * takes no focus, is recorded against its field in the caller's hash and calls the caller's press
 * function with that field. The free functions set toolbar shortcuts, run a posting under the busy
 * cursor and offer its voucher, print a grid, map toolbar keys to print modes and normalise a date
 * field.
 */
#include "transfersui/baddebtfields.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QAction>
#include "commonui/combos.h"
#include "commonui/dateinput.h"
#include "commonui/msgbox.h"
#include "common/sessioncontext.h"
#include "platform/controls/gridbase.h"
#include "print/printreport.h"
#include "commonui/sessionengine.h"
#include "commonui/toolbuttons.h"
#include "kit/kderror.h"
#include "platform/modalseam.h"
#include "vouchersui/makevoucherui.h"

// The owner, hash and filter are only pointed to; the hash is written on each button() call.
BadDebtFields::BadDebtFields(QWidget *owner, QHash<QLineEdit *, QToolButton *> *buttons, QObject *filter,
                             std::function<void(QLineEdit *)> press)
    : m_owner(owner), m_buttons(buttons), m_filter(filter), m_press(std::move(press))
{
}

QLineEdit *BadDebtFields::edit(const QString &name, int width) const
{
    auto *e = new QLineEdit(m_owner);
    e->setObjectName(name);
    e->setMinimumWidth(width);
    e->installEventFilter(m_filter);
    return e;
}

QComboBox *BadDebtFields::combo(const QString &name) const
{
    auto *c = new QComboBox(m_owner);
    c->setObjectName(name);
    c->setMinimumWidth(130);
    c->installEventFilter(m_filter);
    return c;
}

// The lambda holds its own copy of m_press, so the button keeps working after this BadDebtFields
// is gone, as it is once frmBback's constructor returns.
QToolButton *BadDebtFields::button(QLineEdit *field, const QString &name) const
{
    auto *b = new QToolButton(m_owner);
    b->setObjectName(name);
    b->setText(QStringLiteral("..."));
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
    m_buttons->insert(field, b);
    QObject::connect(b, &QToolButton::clicked, m_owner, [press = m_press, field] { press(field); });
    return b;
}

// The rate field starts disabled; enabling it for a foreign currency is left to the dialog.
std::pair<QComboBox *, QLineEdit *> BadDebtFields::currencyAndRate() const
{
    QComboBox *currency = combo(QStringLiteral("Combo1"));
    FillExchCombo(currency, 0);
    currency->setCurrentIndex(0);
    QLineEdit *rate = edit(QStringLiteral("edtRate"));
    rate->setEnabled(false);
    return {currency, rate};
}

void BadDebtFields::row(QGridLayout *grid, int r, int c, const QString &caption, QWidget *control,
                        QToolButton *button) const
{
    grid->addWidget(new QLabel(caption, m_owner), r, c);
    grid->addWidget(control, r, c + 1);
    if (button)
        grid->addWidget(button, r, c + 2);
}

// Columns: caption 0, from field 1, its button 2, strokes 3, to field 4, its button 5.
void BadDebtFields::pair(QGridLayout *grid, int r, const QString &caption, QLineEdit *from, QToolButton *fromButton,
                         QLineEdit *to, QToolButton *toButton) const
{
    row(grid, r, 0, caption, from, fromButton);
    auto *strokes = new QLabel(QStringLiteral("━━━━"), m_owner);
    strokes->setAlignment(Qt::AlignCenter);
    grid->addWidget(strokes, r, 3);
    grid->addWidget(to, r, 4);
    if (toButton)
        grid->addWidget(toButton, r, 5);
}

// Keys whose button ToolButtonOf doesn't find are skipped; the window context makes a shortcut
// work from any control in the window.
void SetToolKeys(QToolBar *bar, std::initializer_list<std::pair<const char *, QKeySequence>> keys)
{
    for (const auto &[key, sequence] : keys) {
        if (QAction *button = ToolButtonOf(bar, QLatin1String(key))) {
            button->setShortcut(sequence);
            button->setShortcutContext(Qt::WindowShortcut);
            button->setToolTip(button->text() + QStringLiteral(" (") + sequence.toString(QKeySequence::NativeText)
                               + QLatin1Char(')'));
        }
    }
}

// A KdError becomes a Stop message. The cursor is restored before the messages show, and the
// voucher is offered only for a non-empty process number and a Yes answer.
QString PostAndOfferVoucher(const std::function<QString(EngineContext &)> &post, const QString &procStyle)
{
    EngineContext ctx = SessionEngineContext();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString cancelNo;
    try {
        cancelNo = post(ctx);
    } catch (const KdError &e) {
        ctx.messages.add(e.description(), MsgStyle::Stop);
    }
    QApplication::restoreOverrideCursor();
    ShowMessages(ctx.messages);
    if (!cancelNo.isEmpty() && ShowMsg(QStringLiteral("是否立即制单"), MsgStyle::Question) == ModalSeam::Yes)
        MakeVoucherNowUi(procStyle, cancelNo);
    return cancelNo;
}

void PrintBadDebtGrid(QWidget *window, GridBase *grid, const QString &title, int table, int prntype,
                      const QList<int> &amountColumns)
{
    if (grid->Rows() < 2)
        return;
    // The title and login date are set in the global gPrnCaption before printing.
    gPrnCaption.Caption = title;
    gPrnCaption.sDate = NormalizeDate(gSession.dLoginDate, false);
    // For an export each amount column is marked with kind 5; a false from PrepareGridExport ends
    // without printing.
    if (prntype == PrintExport) {
        QList<QPair<int, int>> kinds;
        for (int c : amountColumns)
            kinds.append({c, 5});
        if (!PrepareGridExport(window, grid, kinds))
            return;
    }
    PrintReport(window, grid, table, prntype, 1, 0);
}

int PrintModeOfKey(const QString &key)
{
    if (key == QLatin1String("print"))
        return PrintPrint;
    if (key == QLatin1String("preview"))
        return PrintPreview;
    return key == QLatin1String("out") ? PrintExport : 0;
}

bool NormalizeDateField(QLineEdit *field)
{
    // A rejected date stays as typed and returns false; a valid one replaces the text.
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return true;
    const QString normal = NormalizeDate(text, false);
    if (normal.isEmpty()) {
        ShowMsg(QStringLiteral("日期非法"), MsgStyle::Information);
        return false;
    }
    field->setText(normal);
    return true;
}
