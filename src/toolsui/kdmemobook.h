#pragma once

#include <QDate>
#include <QDialog>

class KdDatabase;
class QCalendarWidget;
class QPlainTextEdit;

// "记事簿": the user's notes by day. A note is kept when the user moves to
// another day, saves or closes the book; days with a note show in bold.
class KdMemoBook : public QDialog
{
    Q_OBJECT
public:
    explicit KdMemoBook(QWidget *parent = nullptr);

    // Opens the book at a day, keeping the note of the day shown before.
    void showDay(const QDate &day);
    QDate day() const { return m_day; }
    // Keeps the shown note; false (with the message shown) when it failed.
    bool save();

    void done(int result) override;

    // The session's user note of the login date, for the start-up; "" when none.
    static QString noteOfTheDay();

private:
    void markDays();

    QCalendarWidget *m_calendar = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QDate m_day;
    bool m_changed = false;   // the shown note was edited since it was read or kept
};
