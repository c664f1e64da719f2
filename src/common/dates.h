#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

struct EngineContext;

// The module's date text: "YYYY/MM/DD".
QString ModuleDateText(const QDate &date);

// A date as the date fields and report headings show it: "2026-12-14";
// "" for an invalid date.
QString ShownDateText(const QDate &date);

// A typed or stored date (any form ReadTypedDate takes: "2003.5.6",
// "2003-05-06", full-width digits) as module date text. Anything else
// gives "", and *problem (when given) the message that says why:
// "日期不能为空!" or "日期非法!". A window shows the date through NormalizeDate (dateinput.h).
QString NormalizedDateText(const QVariant &value, QString *problem = nullptr);

// The date of a "YYYY-MM-DD"-shaped text: year from characters 1-4, month
// from 6-7, day from the last two, each read from its leading digits (none
// gives 0). Months and days out of range roll over (month 13 is January of
// the next year, day 0 the last day of the month before). Invalid when the
// year reads 0.
QDate YmdToDate(const QString &text);

// The date a user typed or a window shows, in any form ReadTypedDate
// takes; invalid for an empty or wrong text. Every reader of a window's
// date text, and of a condition text handed on from a window, reads it
// here.
QDate TypedDate(const QVariant &value);

// First (`begin` true) or last day of accounting month n (1-12) of the
// login year; invalid when the calendar has no such month.
QDate GetPeriodDate(const EngineContext &ctx, int month, bool begin);
