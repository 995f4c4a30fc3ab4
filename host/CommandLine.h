#pragma once

#include <QByteArray>
#include <QList>

// The entry-point arguments: the command line without the program path, each argument as
// UTF-8 in its place. An argument that is not valid UTF-8 becomes the empty text, so the
// others keep their positions.
class CommandLine {
public:
    static QList<QByteArray> argumentsUtf8(int argc, const char *const *argv);
};
