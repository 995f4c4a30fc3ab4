#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class BinaryMessenger;

// The platform's image picker, reached over the file selector channel of the running engine:
// one image file, no size or quality limits. None when the user cancels.
class ItemImagePicker {
public:
    static inline const QString channel = QStringLiteral("zentu/file_selector");
    static inline const QStringList extensions = {"jpg", "jpeg", "png", "webp", "gif", "bmp"};

    // Fails when the picker cannot be reached or answers an error.
    static QCoro::Task<std::optional<QString>> pickImage();
    // The same over a given messenger.
    static QCoro::Task<std::optional<QString>> pickImage(BinaryMessenger *messenger);
};
