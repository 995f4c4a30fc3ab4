#pragma once

#include <QWidget>

// The barcode and QR scanner page of the document editors. The desktop build has no camera
// scanner: the page only says so and closes without a result.
class BarcodeScannerScreen : public QWidget {
    Q_OBJECT
public:
    explicit BarcodeScannerScreen(QWidget *parent = nullptr);
};
