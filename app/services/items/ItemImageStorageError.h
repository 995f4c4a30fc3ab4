#pragma once

#include "BackendError.h"

// A file storage failure of an item picture, kept apart from database failures so the editor
// can word it as a picture problem. Same fields as the storage service answered.
class ItemImageStorageError : public BackendError {
public:
    explicit ItemImageStorageError(const BackendError &error) : BackendError(error) {}
};
