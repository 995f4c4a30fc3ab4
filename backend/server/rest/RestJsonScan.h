#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A single pass over a JSON text that checks it is valid JSON no deeper than a limit and
// learns what planning needs: the top-level shape and the keys of the top-level objects. It
// builds no document (the text reaches SQL as it is) and uses no recursion.
struct RestJsonShape {
    enum class Top { Object, Array, Other };
    Top top = Top::Other;
    int rows = 0;               // elements of a top-level array; 1 for an object
    bool allObjects = true;     // every element of a top-level array is an object
    QStringList keys;           // keys of the top-level object(s), first-seen order
    bool keysUniform = true;    // every top-level object has the same set of keys
};

namespace RestJsonScan {

// Throws ApiError "PGRST102" for text that is not JSON or nests deeper than `maxDepth`.
RestJsonShape scan(const QByteArray &json, int maxDepth);

} // namespace RestJsonScan
