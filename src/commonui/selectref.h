#pragma once

#include "kit/kddatabase.h"

#include <QString>
#include <QVariantList>

// The reference window for a field's reference button, by reference kind
// (refkinds.h): the chosen code, "" when the user cancels or the kind has
// no reference.
QString SelectRef(int kind);

// As SelectRef, opened on the text the user typed, with the kind's filter:
// counterparties without a stop date, leaf classes, departments and
// settlement styles, currencies the business flow leaves to this module,
// and for persons (kind 10) the caller's condition, lower-cased and without
// the word "where" (its values in `personParams`). `option` non-zero lets
// the user choose several rows, handed back in `rows`.
QString SelectRefEx(int kind, const QString &startText, const QString &personCondition,
                    const QVariantList &personParams, int option, KdRecordsetPtr *rows, bool boolOption);

// The picker form of the reference: the reference window of the kind,
// opened on `startValue`, hands back one column of the chosen row (1 its
// code, 2 its name, further columns as the window lists them); 0 takes the
// code. "" when the user cancels, the row has no such column, or the kind
// has no reference (kinds 0-6, 9, 10, 13, 15, 16 and 18 have one).
QString SelectRefByPicker(int kind, int column = 0, const QString &startValue = {});
