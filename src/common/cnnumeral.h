#pragma once

#include "kit/money.h"

#include <QString>

// "一" to "十" for 1 to 10; any other number as decimal text.
QString GetCnNumeral(int number);

// An amount in capital numerals as written on cheques and vouchers
// ("壹仟零伍圆伍角整", "负叁拾圆整"), rounded to the fen; "" for 0.
QString GetCapitalAmount(Money amount);
