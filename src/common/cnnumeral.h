#pragma once

#include <QString>

// "一" to "十" for 1 to 10; any other number as decimal text.
QString GetCnNumeral(int number);
