#pragma once

#include <QByteArray>
#include <QString>

// Starts the app's backend client at `url` signed in as `userId`: a day's token signed with the
// backend's `secret`, kept in a settings file inside `folder`, never refreshed.
void benchSignIn(const QString &url, const QString &key, const QByteArray &secret, const QString &userId,
                 const QByteArray &email, const QString &folder);
