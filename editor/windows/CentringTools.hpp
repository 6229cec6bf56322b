#pragma once

#include <memory>

class IFrameWindow;
class Tools;

// The Tools part of a frame window that centres itself when it becomes
// ready: created on first use, centring over the top-level window of its
// owner (the main frame), or over the desktop when it has none.
class CentringTools
{
public:
    CentringTools();
    ~CentringTools();

    Tools& tools();
    bool exists() const { return tools_ != nullptr; }
    void centre(IFrameWindow& window);

private:
    std::unique_ptr<Tools> tools_;
};
