#pragma once

#include <QString>
#include <Qt>

class QVBoxLayout;
class QWidget;

// The pages between sign-in and a business (choose, create, join) look alike: a title bar
// (none for an empty title), then one column at most 520 px wide on the page background,
// opened by a heading and a line that says what the step does.
namespace StartStep {

// Lays the page out on `screen` (which must have no layout yet); answers the column.
QVBoxLayout *column(QWidget *screen, const QString &title, int spacing);
// The heading ("heading", `headingSize` px) and the muted line under it (`textSize` px).
void addIntro(QVBoxLayout *column, const QString &heading, int headingSize, const QString &text, int textSize,
              Qt::Alignment alignment = Qt::AlignLeft);

} // namespace StartStep
