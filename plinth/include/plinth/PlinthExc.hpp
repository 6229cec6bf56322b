// The library's exception: an error code and a function code, one byte each.
#pragma once
#include <cstdint>
#include <exception>

class PlinthExc : public std::exception
{
public:
    enum Error : uint8_t
    {
        indexOutOfRange = 0
    };
    enum Function : uint8_t
    {
        bufferIndex = 0
    };

    PlinthExc(Error error, Function function) noexcept;

    Error error() const noexcept { return error_; }
    Function function() const noexcept { return function_; }
    const char* what() const noexcept override;

private:
    Error error_;
    Function function_;
};
