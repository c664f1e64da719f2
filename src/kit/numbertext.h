#pragma once

#include <QString>

// A typed number with the full-width digits, point, comma and signs of
// Chinese input methods read as their ASCII forms ("１３" is "13"), as
// money reads them.
QString NarrowedNumberText(const QString &text);
