/*
 * Lookup and insertion of a section's entries. Entries are kept in order in entries_ and by lookup
 * key in index_, which points at the first entry of each name.
 */
#include <vrtools/VrIniFile.hpp>

VrIniFile::Entry::Entry(const std::string& name, const std::string& value)
    : name_(name), value_(value)
{
}

VrIniFile::Section::Section(const std::string& title, int flag) : title_(title), flag_(flag) {}

VrIniFile::Section::~Section() = default;

VrIniFile::Entry* VrIniFile::Section::getEntry(const std::string& name)
{
    auto it = index_.find(VrIniFile::lookupKey(name, flag_));
    return it == index_.end() ? nullptr : it->second;
}

const VrIniFile::Entry* VrIniFile::Section::getEntry(const std::string& name) const
{
    return const_cast<Section*>(this)->getEntry(name);
}

VrIniFile::Entry& VrIniFile::Section::getEntry(const std::string& name,
                                               const std::string& defaultValue)
{
    // Same reserve-then-fill pattern as VrIniFile::addSection: the placeholder is erased if
    // creating the entry throws. A found entry keeps the spelling of the name it was first created
    // with.
    auto [at, added] = index_.try_emplace(VrIniFile::lookupKey(name, flag_), nullptr);
    if (added)
    {
        try
        {
            entries_.push_back(std::make_unique<Entry>(name, defaultValue));
        }
        catch (...)
        {
            index_.erase(at);
            throw;
        }
        at->second = entries_.back().get();
    }
    return *at->second;
}

void VrIniFile::Section::addEntry(const std::string& name, const std::string& value)
{
    // For a new name the value is set twice, once as the default and once here. For an existing
    // name only the value changes: with flag 1, x=1 followed by X=2 leaves one entry named x with
    // the value 2.
    Entry& e = getEntry(name, value);
    e.value_ = value; // the first entry of that name keeps its place
}

void VrIniFile::Section::cleanUp()
{
    index_.clear();
    entries_.clear();
}
