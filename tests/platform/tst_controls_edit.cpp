/*
 * Drives the KdEdit field and the KdCalendar picker with real key clicks, mouse clicks and focus
 * changes on a shown, active window. Each key-driven test builds a fresh Form, waits for its
 * window to become active, and moves focus through the focus helper. Tests that open the calendar
 * first queue a callback with ModalSeam::queueDialog; the callback inspects and answers the modal
 * dialog in place of a user, and afterwards the test reads ModalSeam::shownDialogs. Signals with
 * reference parameters (KeyDown, KeyPress, Validate) are wired to lambdas that change or cancel
 * the value, to check that the field acts on what a handler writes back.
 */
#include "testdb.h"

#include "platform/controls/controlunits.h"
#include "platform/controls/kdcalendar.h"
#include "platform/controls/kdedit.h"
#include "platform/modalseam.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// The edit field and the calendar picker, driven by keys as a user would.
class TestEditControls : public QObject
{
    Q_OBJECT

private:
    // A small dialog: code field, date field, amount field, a disabled
    // field, a plain field, and an exit button.
    struct Form
    {
        // Every field and the button are children of this window, so destroying the
        // stack-allocated Form at the end of a test destroys them all.
        QWidget window;
        KdEdit *code = nullptr;
        KdEdit *date = nullptr;
        KdEdit *amount = nullptr;
        KdEdit *disabled = nullptr;
        KdEdit *note = nullptr;
        QPushButton *exit = nullptr;

        Form()
        {
            auto *layout = new QVBoxLayout(&window);
            // Qt's default tab order follows the order in which widgets are created with this
            // parent, so Enter from amount moves past disabled and lands on note.
            code = new KdEdit(KdEdit::CodeField, &window);
            // The field button's object name comes from this name: f2PressesTheFieldsButton
            // expects "txtCustButton".
            code->setObjectName(QStringLiteral("txtCust"));
            date = new KdEdit(KdEdit::DateField, &window);
            date->setObjectName(QStringLiteral("txtDate"));
            amount = new KdEdit(KdEdit::AmountField, &window);
            amount->setObjectName(QStringLiteral("txtAmount"));
            disabled = new KdEdit(&window);
            // Has no object name; it exists only to be skipped when the focus moves on.
            disabled->setEnabled(false);
            note = new KdEdit(&window);
            note->setObjectName(QStringLiteral("txtNote"));
            exit = new QPushButton(QStringLiteral("退出"), &window);
            exit->setObjectName(QStringLiteral("cmdCancel"));
            // Moving the focus to a button marked here raises no Validate on the field being left;
            // leavingAFieldAsksForItsCheck depends on this.
            KdEdit::MarkExitButton(exit);
            for (QWidget *w : std::initializer_list<QWidget *>{code, date, amount, disabled, note, exit})
                layout->addWidget(w);
            window.show();
            // Key clicks reach the focus widget only in the active window; each test still waits
            // on qWaitForWindowActive before typing.
            QApplication::setActiveWindow(&window);
        }
    };

    // QTRY_COMPARE polls because focus changes can arrive through the event loop. A failure
    // returns only from this helper: the calling test keeps running but is already marked failed.
    static void focus(QWidget *widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), widget);
    }

private slots:
    // Runs before each test function and each data row, clearing queued dialog answers and the
    // shown-dialog record left behind by earlier tests.
    void init() { ModalSeam::reset(); }

    void enterMovesOnUnlessTheWindowSwallowsIt()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        focus(form.amount);
        // The amount field is followed by the disabled one, so the expected target is note.
        QTest::keyClick(form.amount, Qt::Key_Return);     // past the disabled field
        QTRY_COMPARE(QApplication::focusWidget(), form.note);

        QList<int> codes;
        // key is a reference: a handler that sets it to 0 swallows the key. The lambda records the
        // code before changing it.
        connect(form.note, &KdEdit::KeyDown, this, [&codes](int &key, int shift) {
            codes << key << shift;
            if (key == KeyCode::Return)
                key = 0;
        });
        QTest::keyClick(form.note, Qt::Key_Return);
        QTest::keyClick(form.note, Qt::Key_F2, Qt::ShiftModifier);
        // One pair per press: Return with shift 0, then F2 with the Shift flag reported as 1.
        QCOMPARE(codes, (QList<int>{13, 0, 113, 1}));
        // Return was zeroed by the handler, so the focus did not move on.
        QCOMPARE(QApplication::focusWidget(), form.note);
    }

    void f2PressesTheFieldsButton()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QSignalSpy presses(form.code, &KdEdit::ButtonClick);
        QToolButton *button = form.code->Button();
        QCOMPARE(button->objectName(), QStringLiteral("txtCustButton"));
        focus(form.note);
        // The button stays hidden while its field lacks the focus.
        QVERIFY(!button->isVisible());
        focus(form.code);
        QVERIFY(button->isVisible());                    // shown while the field has the focus
        QTest::keyClick(form.code, Qt::Key_F2);
        QCOMPARE(presses.size(), 1);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(presses.size(), 2);
        QCOMPARE(QApplication::focusWidget(), form.code);  // the button takes no focus

        // A locked field hides its button, ignores F2 and takes the locked background colour the
        // next check expects.
        form.code->SetLocked(true);
        QVERIFY(!button->isVisible());
        QTest::keyClick(form.code, Qt::Key_F2);
        QCOMPARE(presses.size(), 2);
        QCOMPARE(form.code->palette().color(QPalette::Base), ColorCode::toColor(0xE0E0E0));
        form.code->SetLocked(false);
        // Unlocked but disabled: PressButton emits nothing, so the count stays at 2.
        form.code->setEnabled(false);
        form.code->PressButton();
        QCOMPARE(presses.size(), 2);
        // A field created without a type has no button at all.
        QVERIFY(!form.note->Button());
        focus(form.note);
        // Has no assertion; the test only needs F2 on a field without a button to pass without
        // failing.
        QTest::keyClick(form.note, Qt::Key_F2);          // a plain field has no button: nothing
    }

    void dateButtonOpensTheCalendarAtTheField()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.date->SetCalendarCaption(QStringLiteral("操作日期"));
        // Given with slashes; after the pick the field holds the dashed form.
        form.date->SetText(QStringLiteral("2026/03/15"));
        focus(form.date);
        QSignalSpy presses(form.date, &KdEdit::ButtonClick);
        QString caption;
        QDate opened;
        QPoint at;
        // Runs while the calendar is open modally. It returns dialog.result() so that the seam
        // reports what the key clicks did. Right then Return moves 15 March to 16 March and
        // accepts it.
        ModalSeam::queueDialog([&](QDialog &dialog) {
            auto &calendar = static_cast<KdCalendar &>(dialog);
            caption = calendar.Caption();
            opened = calendar.calendar()->selectedDate();
            at = calendar.pos();
            QTableView *days = calendar.calendar()->findChild<QTableView *>();
            QTest::keyClick(days, Qt::Key_Right);
            QTest::keyClick(days, Qt::Key_Return);      // takes the day shown
            return dialog.result();
        });
        QTest::keyClick(form.date, Qt::Key_F2);
        QCOMPARE(ModalSeam::shownDialogs(), QStringList{QStringLiteral("KdCalendar")});
        QCOMPARE(caption, QStringLiteral("操作日期"));
        QCOMPARE(opened, QDate(2026, 3, 15));
        // The calendar opens at the field's bottom-left corner in global coordinates.
        QCOMPARE(at, form.date->mapToGlobal(QPoint(0, form.date->height())));
        QCOMPARE(form.date->Text(), QStringLiteral("2026-03-16"));
        // ButtonClick is still raised once after the pick, so the window can check the chosen day.
        QCOMPARE(presses.size(), 1);                      // the window may check the day
        QCOMPARE(QApplication::focusWidget(), form.date);

        // Cancelled: the field keeps its text.
        ModalSeam::queueDialog([](QDialog &) { return int(QDialog::Rejected); });
        form.date->PressButton();
        QCOMPARE(form.date->Text(), QStringLiteral("2026-03-16"));
    }

    // Columns: the start text, the separator passed to SetDateSeparator, the date the calendar
    // should open on, and the string it should return. Dots and compact digits are read but
    // written back with the separator, short parts are padded ("3/5" → "03/05"), and text that is
    // not a valid day opens on today.
    void calendarDates_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QDate>("opened");
        QTest::addColumn<QString>("returned");
        QTest::newRow("dashes") << "2026-02-28" << "-" << QDate(2026, 2, 28) << "2026-02-28";
        QTest::newRow("short parts, slash") << "2026/3/5" << "/" << QDate(2026, 3, 5) << "2026/03/05";
        QTest::newRow("dots") << "2025.12.31" << "-" << QDate(2025, 12, 31) << "2025-12-31";
        QTest::newRow("compact") << "20260101" << "-" << QDate(2026, 1, 1) << "2026-01-01";
        // February has no 30th, so the calendar opens on today's date.
        QTest::newRow("no such day") << "2026-02-30" << "-" << QDate::currentDate()
                                     << QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QTest::newRow("empty") << "" << "-" << QDate::currentDate()
                               << QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    }

    void calendarDates()
    {
        QFETCH(QString, start);
        QFETCH(QString, separator);
        QFETCH(QDate, opened);
        QFETCH(QString, returned);
        KdCalendar calendar;
        calendar.SetDateSeparator(separator);
        calendar.SetStartDate(start);
        QDate shown;
        ModalSeam::queueDialog([&shown](QDialog &dialog) {
            shown = static_cast<KdCalendar &>(dialog).calendar()->selectedDate();
            return int(QDialog::Accepted);
        });
        // ShowDate is called with no parent widget. The callback accepts without moving the
        // selection, so the returned string is the opened date written with the separator.
        QCOMPARE(calendar.ShowDate(nullptr), returned);
        QCOMPARE(shown, opened);
    }

    void leavingAFieldAsksForItsCheck()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        bool refuse = true;
        int checks = 0;
        // Captures refuse by reference, so later changes to refuse decide what this handler
        // answers.
        connect(form.code, &KdEdit::Validate, this, [&](bool &cancel) {
            ++checks;
            cancel = refuse;
        });
        // The next field refuses too, but the focus taken back by the first
        // one's refusal is no leaving of it.
        int dateChecks = 0;
        connect(form.date, &KdEdit::Validate, this, [&dateChecks](bool &cancel) {
            ++dateChecks;
            cancel = true;
        });
        form.code->SetText(QStringLiteral("V'99"));
        focus(form.code);
        QTest::keyClick(form.code, Qt::Key_Tab);
        QTRY_COMPARE(checks, 1);
        QTRY_COMPARE(QApplication::focusWidget(), form.code);   // refused: back, text selected
        QCOMPARE(form.code->SelText(), QStringLiteral("V'99"));
        // Gives queued focus events time to arrive, so that a stray Validate on the date field
        // would show in dateChecks.
        QTest::qWait(20);
        QCOMPARE(dateChecks, 0);
        QCOMPARE(QApplication::focusWidget(), form.code);

        // The exit button was marked in Form, so leaving code for it triggers no check.
        focus(form.exit);                                       // towards the exit button: no check
        QTest::qWait(20);
        QCOMPARE(checks, 1);
        QCOMPARE(QApplication::focusWidget(), form.exit);

        refuse = false;
        focus(form.code);
        // With the check allowed, focus reaches date; dateChecks stays 0 because date has not been
        // left.
        QTest::keyClick(form.code, Qt::Key_Return);             // Enter leaves as Tab does
        QTRY_COMPARE(checks, 2);
        QCOMPARE(QApplication::focusWidget(), form.date);
        QCOMPARE(dateChecks, 0);
    }

    void amountFieldTakesNumbers()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        focus(form.amount);
        // The letter and the comma are dropped and the decimals are cut to two, giving -1234.56.
        QTest::keyClicks(form.amount, QStringLiteral("-1a2,34.5678"));
        QCOMPARE(form.amount->Text(), QStringLiteral("-1234.56"));
        // -1234.56 × 10000 = -12345600, so the test expects Money units with four implied
        // decimals.
        QCOMPARE(form.amount->Value(), Money::fromUnits(-12345600));
        // With no decimals the '.' is refused: "12.5" gives "125".
        form.amount->SetDecimals(0);
        form.amount->clear();
        QTest::keyClicks(form.amount, QStringLiteral("12.5"));
        QCOMPARE(form.amount->Text(), QStringLiteral("125"));
        form.amount->SetText(QString());
        // Empty text gives a default-constructed Money.
        QCOMPARE(form.amount->Value(), Money());

        form.date->clear();
        focus(form.date);
        QTest::keyClicks(form.date, QStringLiteral("2026x/03/15 and more"));
        // The test expects every character outside the date to be dropped.
        QCOMPARE(form.date->Text(), QStringLiteral("2026/03/15"));
    }

    void keyPressMayChangeOrSwallowACharacter()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        // ascii is a reference: 0 swallows the character, and any other value is inserted in its
        // place. "o'k" becomes 'O', nothing, 'K'.
        connect(form.note, &KdEdit::KeyPress, this, [](int &ascii) {
            if (ascii == '\'')
                ascii = 0;
            else if (ascii >= 'a' && ascii <= 'z')
                ascii -= 32;
        });
        QSignalSpy changes(form.note, &KdEdit::Change);
        focus(form.note);
        QTest::keyClicks(form.note, QStringLiteral("o'k"));
        QCOMPARE(form.note->Text(), QStringLiteral("OK"));
        // Change fires once for each inserted character and not for the swallowed quote.
        QCOMPARE(changes.size(), 2);
        form.note->SetSelStart(0);
        form.note->SetSelLength(1);
        QCOMPARE(form.note->SelText(), QStringLiteral("O"));
        QCOMPARE(form.note->SelStart(), 0);
    }
};

QELMAR_TEST_MAIN(TestEditControls)
#include "tst_controls_edit.moc"
