/*
 * Shows a calendar beside a text box and keeps one note per user and day through MemoBook. Notes
 * are read and written only while the system database is open. showDay first saves the note on
 * screen, then loads the chosen day's note and re-marks the days of the shown month that have one.
 * save writes only when m_changed is set: the text box's textChanged handler raises it, and
 * showDay and save clear it. A write that throws keeps the user on the current day and makes done
 * refuse to close, so the edit stays in the box.
 */
#include "toolsui/kdmemobook.h"

#include "commonui/msgbox.h"
#include "common/memobook.h"
#include "common/sessioncontext.h"
#include "kit/kderror.h"
#include "platform/kdlogin.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {

// Example: pasting 1200 characters leaves the first 1000 in the box, with the cursor at the end.
constexpr int kMemoLength = 1000;   // characters: the column holds 2000 bytes

QString userId()
{
    // Empty when no one is logged in; the MemoBook calls still run with it.
    return goLogin ? goLogin->cUserId() : QString();
}

// The notes live beside the users, which an account connection only reads.
KdDatabase *database()
{
    // Null when there is no login or the database is closed; every method then reads and writes
    // nothing, and save reports success.
    KdDatabase *db = goLogin ? goLogin->SystemDb() : nullptr;
    return db && db->IsOpen() ? db : nullptr;
}

} // namespace

KdMemoBook::KdMemoBook(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("KdMemoBook"));
    setWindowTitle(QStringLiteral("记事簿"));

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("calDate"));
    // month and weekday names in the program's language, whatever the system's
    m_calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("txtMemo"));
    m_memo->setTabChangesFocus(true);

    auto *saveButton = new QPushButton(QStringLiteral("保存(&S)"), this);
    saveButton->setObjectName(QStringLiteral("cmdSave"));
    auto *clearButton = new QPushButton(QStringLiteral("删除(&D)"), this);
    clearButton->setObjectName(QStringLiteral("cmdDelete"));
    auto *exitButton = new QPushButton(QStringLiteral("退出(&X)"), this);
    exitButton->setObjectName(QStringLiteral("cmdExit"));
    connect(saveButton, &QPushButton::clicked, this, &KdMemoBook::save);
    // Clearing fires textChanged, which sets m_changed, so the save that follows writes the empty
    // note for the shown day.
    connect(clearButton, &QPushButton::clicked, this, [this] {
        m_memo->clear();
        save();
    });
    connect(exitButton, &QPushButton::clicked, this, &QDialog::accept);
    // showDay re-selects m_day itself under a signal blocker; this check avoids a reload when the
    // selection lands on the day already shown.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] {
        if (m_calendar->selectedDate() != m_day)
            showDay(m_calendar->selectedDate());
    });
    // Paging to another month re-marks that month's noted days.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, &KdMemoBook::markDays);
    connect(m_memo, &QPlainTextEdit::textChanged, this, [this] {
        // Any edit raises the flag, including the cut below and the setPlainText in showDay.
        m_changed = true;
        if (m_memo->toPlainText().size() > kMemoLength) {
            QTextCursor cursor = m_memo->textCursor();
            // Replacing the text fires this handler again, now at the limit, so it recurses only
            // once.
            m_memo->setPlainText(m_memo->toPlainText().left(kMemoLength));
            cursor.movePosition(QTextCursor::End);
            m_memo->setTextCursor(cursor);
        }
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(clearButton);
    buttons->addWidget(exitButton);
    auto *right = new QVBoxLayout;
    right->addWidget(m_memo, 1);
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_calendar);
    layout->addLayout(right, 1);
    resize(680, 300);

    // Opens on the session's login date, else today; m_changed is still false here, so the save
    // inside showDay writes nothing.
    showDay(gSession.dLoginDate.isValid() ? gSession.dLoginDate : QDate::currentDate());
    m_memo->setFocus();
}

void KdMemoBook::showDay(const QDate &day)
{
    // Blocks selectionChanged and currentPageChanged while the calendar is moved, so neither
    // lambda re-enters showDay or markDays.
    const QSignalBlocker quiet(m_calendar);
    // The previous day's note is written first; if that throws, the calendar goes back to m_day
    // and the edit stays in the box.
    if (!save()) {
        m_calendar->setSelectedDate(m_day);
        return;
    }
    m_day = day;
    m_calendar->setSelectedDate(day);
    QString text;
    // A read error shows a warning and leaves the box empty for the new day.
    if (KdDatabase *db = database()) {
        try {
            text = MemoBook::note(*db, userId(), day);
        } catch (const KdError &e) {
            ShowMsg(e.description(), MsgStyle::Warning);
        }
    }
    m_memo->setPlainText(text);
    // setPlainText raised m_changed; clearing it here keeps an untouched note from being
    // rewritten.
    m_changed = false;
    setWindowTitle(QStringLiteral("记事簿 - ") + day.toString(QStringLiteral("yyyy-MM-dd")));
    // Called directly because the page-change signal was blocked above.
    markDays();
}

bool KdMemoBook::save()
{
    KdDatabase *db = database();
    // Nothing to write counts as success, so callers move on.
    if (!db || !m_changed)
        return true;
    try {
        MemoBook::setNote(*db, userId(), m_day, m_memo->toPlainText());
    } catch (const KdError &e) {
        ShowMsg(e.description(), MsgStyle::Warning);
        return false;
    }
    m_changed = false;
    // The write can add the day to daysWithNotes or drop it, so the marks are redrawn.
    markDays();
    return true;
}

void KdMemoBook::markDays()
{
    KdDatabase *db = database();
    if (!db)
        return;
    // A null date clears the formats of every date, dropping the previous month's marks before the
    // shown month is marked.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(0, 0, 255));
    try {
        for (const QDate &day : MemoBook::daysWithNotes(*db, userId(), m_calendar->yearShown(),
                                                        m_calendar->monthShown()))
            m_calendar->setDateTextFormat(day, bold);
    } catch (const KdError &) {
        // Only the marks are missing.
    }
}

void KdMemoBook::done(int result)
{
    // accept, reject and closing the window all end here; a save that throws keeps the dialog open
    // with the warning shown.
    if (!save())
        return;
    QDialog::done(result);
}

QString KdMemoBook::noteOfTheDay()
{
    // Works without an open dialog; a missing database, an unset login date or a read error yields
    // an empty string.
    KdDatabase *db = database();
    if (!db || !gSession.dLoginDate.isValid())
        return {};
    try {
        return MemoBook::note(*db, userId(), gSession.dLoginDate);
    } catch (const KdError &) {
        return {};
    }
}
