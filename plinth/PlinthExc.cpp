/*
 * Holds an error and its function; what() gives only the fixed name.
 */
#include <plinth/PlinthExc.hpp>

PlinthExc::PlinthExc(Error error, Function function) noexcept : error_(error), function_(function)
{
}

const char* PlinthExc::what() const noexcept
{
    return "PlinthExc";
}
