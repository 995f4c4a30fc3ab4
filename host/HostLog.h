#pragma once

#include <QLoggingCategory>

// The host's diagnostics. Start-up failures are warnings; the first-frame report is an info
// message, off unless QT_LOGGING_RULES="zentu.host.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcHost)
