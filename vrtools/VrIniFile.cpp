/*
 * Reads an INI file into VrIniFile's sections. slurp loads the whole file and read splits it into
 * lines. parse classifies each line and leaves its title, or its name and value, in name_ and
 * value_, which read then files through addSection and Section::addEntry. Titles are matched
 * through lookupKey, and sectionIndex_ maps each key to the first section with that title.
 */
#include <vrtools/VrIniFile.hpp>

#include <posix/PosixFile.hpp>

#include <string_view>

namespace
{

bool isBlank(char c)
{
    // Newline is not blank, because lines are split on it before stripping.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view strip(std::string_view s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

char foldAscii(char c)
{
    // Only A to Z are folded; all other bytes, non-ASCII ones included, compare unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whole contents of a regular file; false with errno set when it cannot be
// opened or read.
bool slurp(const std::string& fileName, std::string& out)
{
    struct stat st
    {
    };
    kt_posix::Descriptor fd(kt_posix::openRegular(fileName, O_RDONLY, &st));
    std::string data;
    if (!fd.ok() || !kt_posix::readToEnd(fd.fd, data))
        return false;
    // out changes only on success, so a failed read leaves the caller's buffer as it was.
    out.swap(data);
    return true;
}

} // namespace

std::string VrIniFile::lookupKey(const std::string& name, int flag)
{
    std::string key = name;
    // With a nonzero flag, "Port" and "PORT" both give the key "port"; with flag 0 they stay
    // distinct.
    if (flag != 0)
        for (char& c : key)
            c = foldAscii(c);
    return key;
}

VrIniFile::VrIniFile(int flag) : flag_(flag) {}

VrIniFile::VrIniFile(const std::string& fileName, int flag) : fileName_(fileName), flag_(flag) {}

VrIniFile::~VrIniFile() = default;

int VrIniFile::read(const std::string& fileName)
{
    fileName_ = fileName;
    return read();
}

int VrIniFile::read()
{
    // The file is read whole before anything changes, so a failure keeps the old sections.
    std::string data;
    if (!slurp(fileName_, data))
        return 0;

    cleanUp();
    std::string current;
    // Name=value lines that come before the first header go into this section with the empty
    // title.
    addSection(current);

    std::string line;
    size_t pos = 0;
    while (pos < data.size())
    {
        size_t end = data.find('\n', pos);
        size_t next = end == std::string::npos ? data.size() : end + 1;
        if (end == std::string::npos)
            end = data.size();
        else if (end > pos && data[end - 1] == '\r')
            --end; // CR LF ends the line like LF
        line.assign(data, pos, end - pos);
        pos = next;

        switch (parse(line))
        {
        case header:
            // A repeated title adds no second section. current still names it, so the entries that
            // follow reach the first section with that title.
            current = name_;
            addSection(current);
            break;
        case nameValue:
            if (Section* s = getSection(current))
                s->addEntry(name_, value_);
            break;
        default:
            break;
        }
    }
    return 1;
}

int VrIniFile::write()
{
    return 0;
}

int VrIniFile::parse(const std::string& line)
{
    std::string_view s = strip(line);
    if (s.empty())
        return empty;
    if (s.front() == ';')
        return comment;
    if (s.front() == '[')
    {
        // A lone "[" or a line without a closing bracket is other. "[]" is a header with the empty
        // title, so its entries join the section of lines read before any header.
        if (s.size() < 2 || s.back() != ']')
            return other;
        name_ = strip(s.substr(1, s.size() - 2));
        value_.clear();
        return header;
    }
    // Splits at the first '=', so "a=b=c" gives name "a" and value "b=c". Lines starting with '#'
    // are not comments: without an '=' they are other.
    size_t eq = s.find('=');
    if (eq == std::string_view::npos)
        return other;
    name_ = strip(s.substr(0, eq));
    value_ = strip(s.substr(eq + 1));
    return nameValue;
}

void VrIniFile::addSection(const std::string& title)
{
    // The key is reserved first with a null pointer. If creating the section throws, the
    // reservation is undone, so the index never keeps a null entry. Sections live behind
    // unique_ptr, so the stored pointer survives growth of sections_.
    auto [at, added] = sectionIndex_.try_emplace(lookupKey(title, flag_), nullptr);
    if (!added)
        return;
    try
    {
        sections_.push_back(std::make_unique<Section>(title, 1));
    }
    catch (...)
    {
        sectionIndex_.erase(at);
        throw;
    }
    at->second = sections_.back().get();
}

VrIniFile::Section* VrIniFile::getSection(const std::string& title)
{
    auto it = sectionIndex_.find(lookupKey(title, flag_));
    return it == sectionIndex_.end() ? nullptr : it->second;
}

const VrIniFile::Section* VrIniFile::getSection(const std::string& title) const
{
    return const_cast<VrIniFile*>(this)->getSection(title);
}

void VrIniFile::cleanUp()
{
    sectionIndex_.clear();
    sections_.clear();
}
