#pragma once

#include <parts/IVBNonGUIPartImplBase.hpp>

class Tools;

// The notifier of a Tools part.
class ToolsImpl : public IVBNonGUIPartImplBase<Tools>
{
};
