#pragma once

#include "services/items/ItemImageStorageError.h"

#include <QString>
#include <exception>

// The text the item editor shows for a failed save.
class ItemSaveError {
public:
    static QString format(std::exception_ptr failure);
};
