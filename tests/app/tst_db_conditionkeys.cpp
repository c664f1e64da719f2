// Every condition dialog finished by keys alone, as the program opens it:
// from the field it opens on, Enter after Enter reaches 确认 and confirms
// (the query dialogs' Enter goes round their fields and back to the first);
// Tab reaches 确认 and Enter on it confirms; Esc cancels.
#include "../host/hostaccount.h"

#include "host/clsproductfacade.h"
#include "common/sessioncontext.h"
#include "openingui/frmbegin.h"
#include "openingui/frmbfilter.h"
#include "platform/modalseam.h"
#include "remoteui/frmremotetj.h"
#include "roadkeys.h"
#include "roadshell.h"
#include "settlementui/frmdydjgl.h"
#include "settlementui/frmjsdhxfilter.h"
#include "shellwindow.h"

#include <QAction>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace RoadKeys;

namespace {

using Opener = std::function<void()>;

Opener menu(const char *name)
{
    return [name] {
        QAction *action = gfrmMain ? gfrmMain->findChild<QAction *>(QLatin1String(name)) : nullptr;
        QVERIFY2(action, name);
        action->trigger();
    };
}

template <typename Dialog, typename... Args>
Opener direct(Args... args)
{
    return [args...] {
        Dialog dialog(args..., gfrmMain);
        ModalSeam::execDialog(&dialog);
    };
}

struct Case
{
    const char *name;
    Opener open;
    // Enter goes round the fields and back to the first one.
    bool enterCycles = false;
    // The field the keys start from when not the one the dialog opens on,
    // and the Enter presses allowed.
    const char *start = nullptr;
    int mostEnters = 40;
    // A key pressed first, as the clerk gives what the dialog asks for.
    Qt::Key prepare = Qt::Key_unknown;
};

// The opening list's Filter: a new dialog holding the conditions last taken.
void openingFilterAgain()
{
    auto *list = new frmBegin(gfrmMain);
    list->setAttribute(Qt::WA_DeleteOnClose);
    list->show();
    QVERIFY(activate(list));
    press(Qt::Key_K, Qt::ControlModifier);
}

const QList<Case> &cases()
{
    static const QList<Case> all = {
        {"期初余额--查询", menu("MnuCQCYE")},
        {"期初余额--查询 from the list", openingFilterAgain},
        // Enter on the kinds, where it opens, presses the default 确认; in the fields it walks them to it
        {"期初余额--查询 from the kinds", menu("MnuCQCYE"), false, "CboVouchName", 1},
        {"期初余额--查询 from the subject", menu("MnuCQCYE"), false, "txtKm"},
        {"期初余额--定位", direct<frmJDQuery>(static_cast<frmBegin *>(nullptr))},
        {"单据过滤条件", menu("MnuRDJCL")},
        // a vendor ticked first: the list refuses to go on without one
        {"选择付款--条件", menu("MnuRDJFK"), false, nullptr, 40, Qt::Key_Space},
        {"票据查询", menu("MnuRDJGL")},
        // its OK is the default button: Enter on the kinds, where it opens, confirms at once
        {"票据查询 from the kinds", menu("MnuRDJGL"), false, "Combo1", 1},
        // Enter in the fields walks them to 确认
        {"票据查询 from a field", menu("MnuRDJGL"), false, "Edit4"},
        {"取消操作条件", menu("mnuQXHX")},
        {"发票查询", menu("MnuTDJFP"), true},
        {"应付单查询", menu("MnuTDJYS"), true},
        {"结算单查询", menu("MnuTDJJSD"), true},
        {"凭证查询", menu("MnuDZDCX")},
        {"制单查询", menu("MnuDFPZD")},
        // its OK is the default button: Enter on the kinds, where it opens, confirms at once
        {"制单查询 from the kinds", menu("MnuDFPZD"), false, "List1", 1},
        {"业务总账", menu("MnuTYWZZ")},
        {"业务余额表", menu("MnuTYFZZ")},
        {"业务明细账", menu("MnuTYWMX")},
        {"对账单", menu("MnuTYWDZ")},
        {"科目余额表", menu("MnuTKMYE")},
        {"科目明细账", menu("MnuTKMMX")},
        {"账龄分析", menu("MnuTFXYS")},
        {"付款账龄分析", menu("MnuTFXFK")},
        {"欠款分析", menu("MnuTFXQK")},
        {"付款预测", menu("MnuTFXSK")},
        {"报警查询条件", menu("mnuBJD")},
        // its OK is the default button: Enter in a field confirms at once
        {"报警查询条件 from a date", menu("mnuBJD"), false, "txtVouchDate1", 1},
        {"远程传输条件", direct<frmRemoteTJ>(static_cast<farMail *>(nullptr))},
        {"核销过滤", direct<frmJSDHxFilter>(false)},
        {"对应单据过滤", direct<frmDYDJGL>(false)},
    };
    return all;
}

QPushButton *confirmButton(QDialog &dialog)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        const QString text = button->text().remove(u' ').remove(u'&');
        if (button->isVisible() && (text == u"确认"_s || text == u"确定"_s))
            return button;
    }
    return nullptr;
}

QString focusName()
{
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() + u" ("_s + QString::fromLatin1(focus->metaObject()->className()) + u')'
                 : u"nothing"_s;
}

} // namespace

class TestConditionKeys : public QObject
{
    Q_OBJECT

private:
    HostAccount m_account;
    clsProductFacade m_facade;
    QPointer<ShellWindow> m_shell;

    // Closes what a confirmed dialog opened and forgets what it showed.
    void tidy()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w != m_shell && w != gfrmMain)
                w->close();
        }
        QCoreApplication::processEvents();
        ModalSeam::reset();
        ModalSeam::setTestMode(true);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_facade.SetCommandLine(m_account.loginLine()));
        ModalSeam::setTestMode(true);
        // aging intervals, a vendor and a voucher word, without which their dialogs refuse
        KdDatabase &db = m_account.account();
        for (const char *row : {"'01', 30, '1-30'", "'02', 0, '31以上'"})
            db.Execute(u"INSERT INTO Ap_BillAge (cNum, iCount, cDays, cFlag) VALUES (%1, 'AP')"_s.arg(QString::fromUtf8(row)));
        db.Execute(u"INSERT INTO Vendor (cVenCode, cVenName, cVenAbbName) VALUES ('V01', '甲公司', '甲')"_s);
        db.Execute(u"INSERT INTO dsign (cSign, ctext, i_id) VALUES ('记', '记账凭证', 1)"_s);
        m_shell = showShell(m_facade);
        QVERIFY(m_shell);
    }

    void cleanupTestCase() { closeShell(m_shell, m_facade); }

    void cleanup() { tidy(); }

    void finishedByKeys_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("key");
        for (int i = 0; i < cases().size(); ++i) {
            const QByteArray name = cases().at(i).name;
            QTest::newRow(name + " Enter") << i << int(Qt::Key_Return);
            QTest::newRow(name + " Tab") << i << int(Qt::Key_Tab);
            QTest::newRow(name + " Esc") << i << int(Qt::Key_Escape);
        }
    }

    void finishedByKeys()
    {
        QFETCH(int, index);
        QFETCH(int, key);
        const Case &c = cases().at(index);
        bool shown = false, accepted = false, pressedOk = false;
        QString trap;
        ModalSeam::queueDialog([&](QDialog &dialog) {
            shown = true;
            dialog.show();
            if (!activate(&dialog))
                return int(QDialog::Rejected);
            QPushButton *ok = confirmButton(dialog);
            if (!ok) {
                trap = u"no 确认 button"_s;
                return int(QDialog::Rejected);
            }
            connect(ok, &QPushButton::clicked, &dialog, [&] { pressedOk = true; });
            connect(&dialog, &QDialog::accepted, &dialog, [&] { accepted = true; });
            // an OK that hides the dialog (kept for the next time) takes it too
            const auto confirmed = [&] { return accepted || (pressedOk && !dialog.isVisible()); };
            if (c.start)
                dialog.findChild<QWidget *>(QLatin1String(c.start))->setFocus();
            if (!dialog.isAncestorOf(QApplication::focusWidget())) {
                trap = u"opens with the focus on "_s + focusName();
                return dialog.result();
            }
            if (c.prepare != Qt::Key_unknown)
                press(c.prepare);
            if (key == Qt::Key_Escape) {
                press(Qt::Key_Escape);
                if (dialog.isVisible() || accepted)
                    trap = u"Esc did not cancel it"_s;
                return dialog.result();
            }
            QStringList path;
            QWidget *first = QApplication::focusWidget();
            const int most = key == Qt::Key_Return ? c.mostEnters : 40;
            for (int i = 0; i < most && dialog.isVisible(); ++i) {
                if (c.enterCycles && key == Qt::Key_Return && i > 0 && QApplication::focusWidget() == first)
                    return dialog.result();
                QWidget *focus = QApplication::focusWidget();
                if (!focus || focus->window() != &dialog) {
                    trap = u"the focus left the dialog for "_s + focusName();
                    return dialog.result();
                }
                path << focus->objectName();
                QTest::keyClick(focus, Qt::Key(focus == ok ? Qt::Key_Return : key));
                QCoreApplication::processEvents();
            }
            if (c.enterCycles && key == Qt::Key_Return)
                trap = (dialog.isVisible() ? u"Enter never came back to the first field: "_s : u"Enter closed it: "_s)
                       + path.join(u" → "_s);
            else if (!confirmed())
                trap = u"not confirmed, its focus went "_s + path.join(u" → "_s);
            return dialog.result();
        });
        c.open();
        QVERIFY2(shown, c.name);
        QVERIFY2(trap.isEmpty(), qPrintable(QString::fromUtf8(c.name) + u": "_s + trap + u" / "_s
                                            + shownTexts().join(u" / "_s)));
    }
};

QELMAR_SHELL_TEST_MAIN(TestConditionKeys)
#include "tst_db_conditionkeys.moc"
