// Reader of INI files: an ordered list of sections, each an ordered list of
// name=value entries, looked up by title and name.
//
// Names compare exactly when a flag is 0 and without regard to ASCII letter
// case otherwise; the object's flag governs section titles, a section's flag
// its entry names. Sections made by `read` and `addSection` carry the flag 1.
// Pointers handed out stay valid until the owner is cleaned up, read again
// (successfully) or destroyed; a missing section or entry gives a null pointer.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class VrIniFile
{
public:
    class Entry;
    class Section;
    using SectionList = std::vector<std::unique_ptr<Section>>;
    using EntryList = std::vector<std::unique_ptr<Entry>>;

    // Result codes of `parse`.
    enum LineKind : int
    {
        header = 0,
        nameValue = 1,
        comment = 2,
        empty = 3,
        other = 4
    };

    explicit VrIniFile(int flag = 1);
    explicit VrIniFile(const std::string& fileName, int flag = 1);
    ~VrIniFile();
    VrIniFile(const VrIniFile&) = delete;
    VrIniFile& operator=(const VrIniFile&) = delete;

    // 1 when the file was opened and read; 0 when it cannot be, and then the
    // old sections stay and errno says why: ENOENT for a missing file, EINVAL
    // for one that is not a regular file, ENOSYS without /proc (which the
    // open also says on standard error), else the open's or read's error.
    int read();
    int read(const std::string& fileName);
    int write(); // no writer: returns 0, creates nothing

    // Classifies one line (a LineKind) and keeps its title or name and value.
    int parse(const std::string& line);

    void addSection(const std::string& title);
    Section* getSection(const std::string& title);
    const Section* getSection(const std::string& title) const;
    const SectionList& getSectionList() const { return sections_; }
    std::string fileName() const { return fileName_; }
    void cleanUp();

private:
    // The text under which a name is looked up: the name itself for flag 0,
    // else the name with ASCII letters folded.
    static std::string lookupKey(const std::string& name, int flag);

    std::string fileName_;
    std::string name_;  // title or name of the last parsed line
    std::string value_; // value of the last parsed line
    SectionList sections_;
    // The first section of each title, so a lookup costs no walk of the list.
    std::unordered_map<std::string, Section*> sectionIndex_;
    int flag_;
};

class VrIniFile::Entry
{
public:
    Entry(const std::string& name, const std::string& value);

    const std::string& name() const { return name_; }
    const std::string& value() const { return value_; }

private:
    friend class VrIniFile::Section;
    std::string name_;
    std::string value_;
};

class VrIniFile::Section
{
public:
    Section(const std::string& title, int flag);
    ~Section();
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    const std::string& title() const { return title_; }
    Entry* getEntry(const std::string& name);
    const Entry* getEntry(const std::string& name) const;
    // The first matching entry; when there is none, a new one with this value.
    Entry& getEntry(const std::string& name, const std::string& defaultValue);
    // Replaces the value of the first matching entry, or appends a new one.
    void addEntry(const std::string& name, const std::string& value);
    const EntryList& getEntryList() const { return entries_; }
    void cleanUp();

private:
    std::string title_;
    EntryList entries_;
    std::unordered_map<std::string, Entry*> index_; // the first entry of each name
    int flag_;
};
