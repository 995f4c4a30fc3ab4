#pragma once

#include "engine/WindowsEmbedding.h"

// The engine's embedding interface, loaded once from zentu_engine.dll next to the program.
struct EngineLibrary {
    struct Routines {
#define ZENTU_ROUTINE_POINTER(result, name, parameters) result(*name) parameters = nullptr;
        ZENTU_WINDOWS_EMBEDDING_ROUTINES(ZENTU_ROUTINE_POINTER)
#undef ZENTU_ROUTINE_POINTER
    };

    HMODULE module = nullptr;
    Routines api;

    // Null when the library is missing or lacks a routine; the answer does not change later.
    static const EngineLibrary *instance();
};
