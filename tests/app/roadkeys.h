// Walking the program as a user does: keys on whatever has the focus,
// windows found by name, modal dialogs answered by keys inside the seam.
#pragma once

#include "platform/controls/kdedit.h"
#include "platform/controls/supergrid.h"
#include "platform/controls/voucher.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTest>
#include <QTreeWidget>
#include <functional>

namespace RoadKeys {

inline void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key(key), mods);
    QCoreApplication::processEvents();
}

inline void type(const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClicks(focus, text);
}

// Enter until `reached` holds, as a user steps through the fields.
inline bool enterUntil(const std::function<bool()> &reached, int most = 40)
{
    for (int i = 0; i < most; ++i) {
        if (reached())
            return true;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    return reached();
}

template <typename T>
T *shownWindow(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return qobject_cast<T *>(w);
    }
    return nullptr;
}

inline bool activate(QWidget *w)
{
    if (!w)
        return false;
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

// A modal dialog the way a user has it: on screen, active, answered by keys.
inline void answerByKeys(const std::function<void(QDialog &)> &keys)
{
    ModalSeam::queueDialog([keys](QDialog &dialog) {
        dialog.show();
        if (!activate(&dialog))
            return int(QDialog::Rejected);
        keys(dialog);
        const int result = dialog.result();
        dialog.hide();
        return result;
    });
}

// Down through the function tree, as it is shown, to the item named `name`;
// greyed-out items are skipped.
inline bool downToItem(QTreeWidget *tree, const QString &name)
{
    tree->setFocus();
    for (int i = 0; i < 200 && tree->currentItem()->text(0) != name; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    return tree->currentItem()->text(0) == name;
}

// In the document list's filter, Tab to the document type and Down to the
// one whose text begins with `type`; Enter takes the filter.
inline void filterByType(const QString &type)
{
    answerByKeys([type](QDialog &) {
        press(Qt::Key_Tab);
        auto *types = qobject_cast<QComboBox *>(QApplication::focusWidget());
        QVERIFY(types);
        for (int i = 0; i < 20 && !types->currentText().startsWith(type); ++i)
            press(Qt::Key_Down);
        QVERIFY(types->currentText().startsWith(type));
        press(Qt::Key_Return);
    });
}

// 单据处理 from the shell's tree, the documents of `type` listed, F5 on the
// list and the type selection confirmed: the new card is the active window.
inline void openNewDocumentCard(QWidget *shell, const QString &type)
{
    QApplication::setActiveWindow(shell);
    auto *tree = shell->findChild<QTreeWidget *>(QStringLiteral("treeFunctions"));
    tree->setFocus();
    press(Qt::Key_Home);
    QVERIFY(downToItem(tree, QStringLiteral("单据处理")));
    filterByType(type);
    press(Qt::Key_Return);
    QVERIFY(activate(shownWindow<QWidget>("frmVouch")));
    answerByKeys([](QDialog &) { press(Qt::Key_Return); });
    press(Qt::Key_F5);
    QVERIFY(activate(shownWindow<QWidget>("frmVouchLr")));
}

// Tab until the focus is on the widget named `name`.
inline bool tabUntil(const QString &name, int most = 40)
{
    const auto reached = [&] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == name; };
    for (int i = 0; i < most && !reached(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    return reached();
}

// The texts of the message boxes shown since the seam was last reset.
inline QStringList shownTexts()
{
    QStringList texts;
    for (const ModalSeam::ShownMessage &m : ModalSeam::shownMessages())
        texts << m.text;
    return texts;
}

// Is the focus on a document card's header field, or on its line cell?
inline bool atField(const Voucher &control, const char *key)
{
    return QApplication::focusWidget() == control.Field(QLatin1String(key));
}

inline bool atCell(const Voucher &control, int row, const char *key)
{
    SuperGrid *grid = control.Lines();
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == grid || grid->isAncestorOf(focus)) && grid->Row() == row
           && grid->Col() == control.Model().ItemDefs(QLatin1String(key)).v_col;
}

} // namespace RoadKeys
