#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;

// The calendar picker of the date buttons: opens on StartDate next to the
// date field and gives back the chosen day as text, year, month and day
// joined by DateSeparator ("2026-03-15"). Enter or a double click takes
// the day shown, Esc cancels.
class KdCalendar : public QDialog
{
    Q_OBJECT
public:
    explicit KdCalendar(QWidget *parent = nullptr);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString &caption) { setWindowTitle(caption); }
    QString DateSeparator() const { return m_separator; }
    void SetDateSeparator(const QString &separator) { m_separator = separator; }
    QString StartDate() const { return m_startDate; }
    void SetStartDate(const QString &text) { m_startDate = text; }

    // Shows the calendar modally beside `field`; the chosen date, or the
    // start text unchanged when the user cancels.
    QString ShowDate(QWidget *field);

    QCalendarWidget *calendar() const { return m_calendar; }

private:
    void placeBeside(QWidget *field);

    QCalendarWidget *m_calendar = nullptr;
    QString m_separator = QStringLiteral("-");
    QString m_startDate;
};
