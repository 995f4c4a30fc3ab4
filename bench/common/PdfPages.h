#pragma once

#include <QByteArray>

// The number of pages of a PDF held in memory; 0 when it cannot be read.
int pagesOf(const QByteArray &pdf);
