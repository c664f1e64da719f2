#pragma once

#include "common/sessioncontext.h"
#include "common/sessionload.h"

#include <QDate>
#include <QString>
#include <QVariant>

// Filling the session context and the side's options from the login and
// the account's AccInformation rows.

// After a login (start-up, re-login): everything, including the suite
// objects and the start date. Database errors reach the caller as KdError.
void InitSession();
// At the start of every menu call: as InitSession, but keeps the suite
// objects and gAccPara.dStartDate.
void RefreshSession();
// RefreshSession before a function runs: false, with the failure shown,
// when the options could not be read.
bool RefreshSessionForCall();

// The option loaders report a fault with their own message and leave the
// fields they did not reach as they were.
void LoadPubPara(SessionContext &session);
void LoadCodeLevels(SessionContext &session);
void LoadAccPara(AccPara &para);

// The start-date option of a system ("AP", "AR", "GL", "SA", "PU", "RP",
// "IA"; empty: the session's side) as stored, invalid when there is no
// row. A GL date is moved to the first day of its accounting period.
QVariant GetSysStartDate(const QString &sys = {});
using SessionLoad::OptionDate;
using SessionLoad::StartDateKey;

// First day of the calendar month of the account period holding `date`;
// invalid when no period of the account holds it.
QDate GetPeriodFirstDay(const QDate &date);
// Last month-end-closed month of a system (empty: the session's side;
// "GL" in any case: the general ledger); 0 when none.
int GetLastClosedPeriod(const QString &sys = {});
// Records month iLastClosedPeriod + 1 as closed with the login object.
void SetMaxEndMonth();
// First start of the side when its start date is not set.
void InitSysStart();
