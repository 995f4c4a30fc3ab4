#pragma once

#include <stdexcept>
#include <string>

// Bytes that are not a well-formed encoding, or a value the codec cannot write.
class CodecError : public std::runtime_error {
public:
    explicit CodecError(const std::string &what) : std::runtime_error(what) {}
};
