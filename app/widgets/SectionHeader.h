#pragma once

#include <QLabel>

// The title of a list section: 16-point bold in the dark text colour.
class SectionHeader : public QLabel {
    Q_OBJECT
public:
    explicit SectionHeader(const QString &title, QWidget *parent = nullptr);
};
