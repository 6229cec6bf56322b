#pragma once

#include <string>

class NameObject;

// One row of the antenna container: copies of the entry's six texts and the
// entry itself (not owned).
class PoAntNamesVBCC_AntNamesCnrObj
{
public:
    static constexpr const char* objectText = "no text attribute specified";

    explicit PoAntNamesVBCC_AntNamesCnrObj(NameObject& entry);
    PoAntNamesVBCC_AntNamesCnrObj(const PoAntNamesVBCC_AntNamesCnrObj&) = default;
    PoAntNamesVBCC_AntNamesCnrObj& operator=(const PoAntNamesVBCC_AntNamesCnrObj&) = default;
    virtual ~PoAntNamesVBCC_AntNamesCnrObj();

    // Takes `entry` as the row's entry when it is another one, then copies
    // its texts.
    virtual void refreshFromObject(NameObject& entry);
    // Copies the texts of the row's entry again.
    virtual void refreshFromObject();
    // Hands the row's six texts to its entry (texts only, never the numeric
    // masks).
    virtual void updateToObject();

    NameObject* entry() const { return entry_; }
    const std::string& text() const { return text_; }
    const std::string& orMask1Text() const { return orMask1Text_; }
    const std::string& orMask2Text() const { return orMask2Text_; }
    const std::string& longName() const { return longName_; }
    const std::string& andMask1Text() const { return andMask1Text_; }
    const std::string& shortName() const { return shortName_; }
    const std::string& andMask2Text() const { return andMask2Text_; }

    // The names as edited in place, before updateToObject.
    void setLongName(const std::string& text) { longName_ = text; }
    void setShortName(const std::string& text) { shortName_ = text; }

private:
    std::string orMask1Text_;
    std::string orMask2Text_;
    std::string longName_;
    std::string andMask1Text_;
    std::string shortName_;
    std::string andMask2Text_;
    NameObject* entry_;
    std::string text_;
};
