/*
 * Runs a modal month calendar as a date picker. ShowDate parses the start text and preselects that
 * day, or today, then places the dialog beside the field. On acceptance it formats the selected
 * day with zero padding and the separator.
 */
#include "platform/controls/kdcalendar.h"

#include "kit/typeddate.h"

#include "platform/dialogbuttons.h"
#include "platform/modalseam.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

KdCalendar::KdCalendar(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("KdCalendar"));
    setWindowTitle(QStringLiteral("日历参照"));
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    m_calendar->setGridVisible(true);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    QDialogButtonBox *buttons = AddOkCancelButtons(this);
    // Activating a day, by double click or Enter, accepts the dialog like OK.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_calendar);
    layout->addWidget(buttons);
}

void KdCalendar::placeBeside(QWidget *field)
{
    adjustSize();
    if (!field)
        return;
    const QPoint below = field->mapToGlobal(QPoint(0, field->height()));
    QRect frame(below, size());
    if (const QScreen *screen = field->screen()) {
        const QRect available = screen->availableGeometry();
        // When the frame overflows below, its bottom goes one pixel above the field's top edge.
        // The clamps that follow keep it inside the available area, and the top clamp runs last,
        // so it wins.
        if (frame.bottom() > available.bottom())       // no room below: above the field
            frame.moveBottom(field->mapToGlobal(QPoint(0, 0)).y() - 1);
        if (frame.right() > available.right())
            frame.moveRight(available.right());
        if (frame.left() < available.left())
            frame.moveLeft(available.left());
        if (frame.top() < available.top())
            frame.moveTop(available.top());
    }
    move(frame.topLeft());
}

QString KdCalendar::ShowDate(QWidget *field)
{
    // Unparseable or empty start text opens on today.
    const QDate start = ReadTypedDate(m_startDate);
    m_calendar->setSelectedDate(start.isValid() ? start : QDate::currentDate());
    placeBeside(field);
    m_calendar->setFocus();
    if (ModalSeam::execDialog(this) != QDialog::Accepted)
        return m_startDate;
    const QDate chosen = m_calendar->selectedDate();
    // Pads each part with zeros: month 3 becomes 03, year 987 becomes 0987.
    const auto part = [](int value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); };
    return part(chosen.year(), 4) + m_separator + part(chosen.month(), 2) + m_separator + part(chosen.day(), 2);
}
