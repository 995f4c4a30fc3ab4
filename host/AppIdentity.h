#pragma once

// Who the program is to the desktop: application and organisation names (which place the
// preference store at ~/.config/Zentu/Zentu.conf) and, on Linux, a private runtime folder when
// the session has none, as the toolkit would pick itself but without its warning.
namespace AppIdentity {
// Before the QApplication exists.
void prepareEnvironment();
// Once the QApplication exists.
void apply(const char *version);
} // namespace AppIdentity
