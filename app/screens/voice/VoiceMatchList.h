#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// A titled list of spoken-name matches ("Customer matches", "Item matches"), each a
// VoiceMatchRow. A tap is reported after it has been handled, so a listener may replace or
// delete the list at once.
class VoiceMatchList : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString label;
        QString subtitle;
        double score = 0;
    };

    // The rows are named "matchRow0", "matchRow1", … in order.
    VoiceMatchList(const QString &title, const QString &iconGlyph, const QList<Row> &rows, QWidget *parent = nullptr);

    int rowCount() const { return m_rowCount; }

signals:
    void selected(int index);

private:
    int m_rowCount;
};
