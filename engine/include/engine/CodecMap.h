#pragma once

#include <QList>
#include <QMetaType>
#include <QVariant>
#include <utility>

// A codec map whose keys are not all texts. Maps with text keys travel as QVariantMap;
// this keeps other keys (numbers, lists...) and the entry order as they were sent.
struct CodecMap {
    QList<std::pair<QVariant, QVariant>> entries;

    bool operator==(const CodecMap &other) const { return entries == other.entries; }
};
Q_DECLARE_METATYPE(CodecMap)
