#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

// Lays out a party form on its screen: app bar, heading and the line under it, a card with the
// section header and the fields, and the full-width save button at the end.
class PartyFormPage {
public:
    PartyFormPage(QWidget *screen, const QString &title, const QString &subtitle, const QString &section);

    // Where the fields go, top to bottom.
    QVBoxLayout *fields() const { return m_fields; }
    void setSaveButton(QWidget *button);

private:
    QVBoxLayout *m_column;
    QVBoxLayout *m_fields;
};
