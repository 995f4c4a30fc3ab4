#pragma once

#include <QStringList>

struct Settings;

// zentu-backend user set-password EMAIL: a local operator sets a user's password, read from
// standard input (first line; not echoed on a terminal). A new address becomes a confirmed
// user. Answers the process exit status.
namespace UserCommand {

int run(const Settings &settings, const QStringList &arguments);

} // namespace UserCommand
