/*
 * Checks the text of QT_SCALE_FACTOR and unsets the variable when it fails, so it has to run
 * before Qt reads the environment.
 */
#include "display/scale_factor.h"

#include "display/display_log.h"

#include <QByteArray>

#include <cmath>

bool isSoundScaleFactor(const QByteArray &text)
{
    bool ok = false;
    const double factor = text.trimmed().toDouble(&ok);
    // Both ends count: 0.1 and 10 pass, 10.5 does not.
    return ok && std::isfinite(factor) && factor >= 0.1 && factor <= 10;
}

void dropUnsoundScaleFactor()
{
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    if (factor.isEmpty() || isSoundScaleFactor(factor))
        return;
    qCWarning(lcDisplay, "QT_SCALE_FACTOR=%s is no display scale from 0.1 to 10; "
                         "it is ignored.", factor.constData());
    qunsetenv("QT_SCALE_FACTOR");
}
