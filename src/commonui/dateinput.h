#pragma once

#include <QString>
#include <QVariant>

// A date typed by the user (any form NormalizedDateText takes) in the one
// form every date is shown in: "2026-12-14". "" when it is none, with
// "日期不能为空!" or "日期非法!" shown only when `showMessage` is set.
QString NormalizeDate(const QVariant &value, bool showMessage);
