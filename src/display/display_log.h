#pragma once

#include <QLoggingCategory>

// What the program says of the displays: the route it takes and why (info), and settings of
// the user's that it cannot follow (warnings).
Q_DECLARE_LOGGING_CATEGORY(lcDisplay)
