#include <vrtools/VrIniFile.hpp>

VrIniFile::Entry::Entry(const std::string& name, const std::string& value)
    : name_(name), value_(value)
{
}

VrIniFile::Section::Section(const std::string& title, int flag) : title_(title), flag_(flag) {}

VrIniFile::Section::~Section() = default;

VrIniFile::Entry* VrIniFile::Section::getEntry(const std::string& name)
{
    for (auto& e : entries_)
        if (VrIniFile::namesMatch(e->name(), name, flag_))
            return e.get();
    return nullptr;
}

const VrIniFile::Entry* VrIniFile::Section::getEntry(const std::string& name) const
{
    return const_cast<Section*>(this)->getEntry(name);
}

VrIniFile::Entry& VrIniFile::Section::getEntry(const std::string& name,
                                               const std::string& defaultValue)
{
    if (Entry* e = getEntry(name))
        return *e;
    entries_.push_back(std::make_unique<Entry>(name, defaultValue));
    return *entries_.back();
}

void VrIniFile::Section::addEntry(const std::string& name, const std::string& value)
{
    if (Entry* e = getEntry(name))
        e->value_ = value;
    else
        entries_.push_back(std::make_unique<Entry>(name, value));
}

void VrIniFile::Section::cleanUp()
{
    entries_.clear();
}
