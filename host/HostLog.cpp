/*
 * Defines the host's logging category, silent below warnings unless logging rules say otherwise.
 */
#include "HostLog.h"

Q_LOGGING_CATEGORY(lcHost, "zentu.host", QtWarningMsg)
