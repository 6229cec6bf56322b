// The program's arguments for one test, restored afterwards.
#pragma once

#include <model/Tools.hpp>

#include <string>
#include <utility>
#include <vector>

class ToolsArguments
{
public:
    // Takes a copy of the current program arguments before replacing them, so the destructor can
    // put them back when the test ends.
    explicit ToolsArguments(std::vector<std::string> args) : saved_(Tools::arguments())
    {
        Tools::setArguments(std::move(args));
    }
    ~ToolsArguments() { Tools::setArguments(saved_); }
    // Copying is deleted so that only one object restores the saved arguments.
    ToolsArguments(const ToolsArguments&) = delete;
    ToolsArguments& operator=(const ToolsArguments&) = delete;

private:
    std::vector<std::string> saved_;
};
